// The signal watchdog: when each check fires, the two stop sequences, and the thread.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "connection_keeper.h"
#include "headset_fakes.h"
#include "signal_watchdog.h"

namespace stillpoint::headset_test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

Journal* stopJournal = nullptr;
ProgramState* stopState = nullptr;

// QMX_SIG_Stop: the library answers with its stopped state, which makes the session idle.
int recordingStop() {
    if (stopJournal != nullptr) stopJournal->add("library stop");
    if (stopState != nullptr) stopState->idle = true;
    return 0;
}

TEST(RadioSilence, SevenToFiftyThreeSecondsWithinTheMinute) {
    struct Row {
        int line;
        int now;
        int lastTick;
        bool lost;
    };
    const Row rows[] = {
        {__LINE__, 10, 3, true},   {__LINE__, 9, 3, false},   // 7 and 6 seconds
        {__LINE__, 5, 58, true},   {__LINE__, 4, 58, false},  // 53, and 54 = 6 the other way
        {__LINE__, 59, 58, false}, {__LINE__, 0, 58, false},  // 1 and 58
        {__LINE__, 53, 0, true},   {__LINE__, 0, 0, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.line);
        EXPECT_EQ(radioSilenceDetected(row.now, row.lastTick), row.lost);
    }
}

class SignalWatchdogTest : public ::testing::Test {
protected:
    SignalWatchdogTest() {
        stopJournal = &journal;
        stopState = &state;
        state.algoEntry.stopFn = &recordingStop;
        // A session that has counted seconds, with ticks arriving.
        state.sessionSeconds = 12;
        state.idle = false;
        state.sessionRunning = true;
        state.algoRunning = true;
        state.soundAudible = true;
        state.shownSignalLevel = 5;
        clock.second = 30;
        state.lastTickSecond = 29;
        link.setConnectResult("\\\\.\\COM1", 0);
        const int id = link.newConnectionId();
        link.connectSerial(id, "\\\\.\\COM1", 57600);
        keeper.track(id);
        keeper.startReader("ports/COM1");
        journal.clear();
    }
    ~SignalWatchdogTest() override {
        watchdog.stop();
        keeper.releaseConnection();
        stopJournal = nullptr;
        stopState = nullptr;
    }

    std::vector<std::string> stopSequence(const char* message, const char* hint) const {
        return {std::string("text 137 ") + message,
                "volume 65535",
                "play sounds/signallost.wav",
                "sleep 1500",
                "library stop",
                "picture signal images/connect_nosignal0.bmp",
                "picture status images/no_signal.bmp",
                std::string("picture headset ") + hint,
                "link disconnect 0",
                "link free 0",
                "text 110 Pause",
                "enable 110 0",
                "enable 111 0",
                "enable 109 1",
                "full-chart"};
    }

    Journal journal;
    ProgramState state;
    FakeLink link{journal};
    std::atomic<long> waits{0};
    ConnectionKeeper keeper{state, link, countingWaitFactory(waits)};
    JournalWindow window{journal};
    JournalSound sound{journal};
    JournalClock clock{journal};
    SignalWatchdog watchdog{state, keeper, window, window, sound, clock};
};

TEST_F(SignalWatchdogTest, LostContactRunsTheEegSequence) {
    state.signalLost = true;

    watchdog.checkOnce();

    EXPECT_EQ(journal.entries(), stopSequence("EEG signal lost. Clean the contacts.", "images/clean_the_contacts.bmp"));
    EXPECT_FALSE(state.signalLost);
    EXPECT_FALSE(state.algoRunning);
    EXPECT_FALSE(state.soundAudible);
    EXPECT_EQ(state.shownSignalLevel, 0);
    EXPECT_EQ(state.connectionId, -1);
    EXPECT_FALSE(keeper.readerRunning());
    EXPECT_EQ(state.watchdogSecond, 30);
    EXPECT_THAT(link.violations(), IsEmpty());
}

TEST_F(SignalWatchdogTest, TicksStoppedSevenSecondsAgoRunTheRadioSequence) {
    state.lastTickSecond = 58;
    clock.second = 4;  // 54 apart: 6 seconds the other way round the minute
    watchdog.checkOnce();
    EXPECT_THAT(journal.entries(), IsEmpty());

    clock.second = 5;
    watchdog.checkOnce();
    EXPECT_EQ(journal.entries(), stopSequence("Radio signal lost. Check the battery.", "images/check_the_battery.bmp"));
    EXPECT_FALSE(state.soundAudible);
    EXPECT_EQ(state.connectionId, -1);
}

TEST_F(SignalWatchdogTest, NothingHappensOutsideACountingSession) {
    struct Row {
        int line;
        int sessionSeconds;
        bool idle;
        bool sessionRunning;
        bool paused;
    };
    const Row rows[] = {
        {__LINE__, 0, false, true, false},  // before the first counted second
        {__LINE__, 12, true, false, false}, // idle between sessions
        {__LINE__, 12, false, true, true},  // the user paused: no ticks come, none are missed
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.line);
        state.sessionSeconds = row.sessionSeconds;
        state.idle = row.idle;
        state.sessionRunning = row.sessionRunning;
        state.paused = row.paused;
        state.signalLost = row.sessionSeconds == 0;  // lost contact before the first second is not acted on
        state.lastTickSecond = 0;
        clock.second = 20;  // 20 s without a tick
        watchdog.checkOnce();
        EXPECT_THAT(journal.entries(), IsEmpty());
    }
}

TEST_F(SignalWatchdogTest, LostContactDuringAPauseStillEndsTheSession) {
    state.paused = true;
    state.signalLost = true;
    watchdog.checkOnce();
    EXPECT_EQ(journal.with("text 137 "), std::vector<std::string>{"EEG signal lost. Clean the contacts."});
}

TEST_F(SignalWatchdogTest, LibraryNotRunningIsNotStoppedButTheRestRuns) {
    state.signalLost = true;
    state.algoRunning = false;
    watchdog.checkOnce();
    std::vector<std::string> expected =
        stopSequence("EEG signal lost. Clean the contacts.", "images/clean_the_contacts.bmp");
    expected.erase(std::find(expected.begin(), expected.end(), "library stop"));
    EXPECT_EQ(journal.entries(), expected);
}

TEST_F(SignalWatchdogTest, SessionEndedByTheEegSequenceIsNotStoppedAgainForRadio) {
    state.signalLost = true;
    state.lastTickSecond = 0;
    clock.second = 20;
    watchdog.checkOnce();
    EXPECT_EQ(journal.count("play sounds/signallost.wav"), 1);
}

TEST_F(SignalWatchdogTest, SessionStartedDuringTheAlarmKeepsItsConnection) {
    state.signalLost = true;
    clock.onSleep = [this](int) {
        // Meanwhile the user pressed Stop and Start: a new connection with its reader.
        keeper.releaseConnection();
        const int id = link.newConnectionId();
        link.connectSerial(id, "\\\\.\\COM1", 57600);
        keeper.track(id);
        keeper.startReader("ports/COM1");
    };
    watchdog.checkOnce();
    EXPECT_EQ(state.connectionId, 1);
    EXPECT_TRUE(keeper.readerRunning());
    EXPECT_EQ(journal.count("link free 1"), 0);
}

TEST_F(SignalWatchdogTest, ThreadChecksOnItsOwnAndStops) {
    watchdog.start();
    state.signalLost = true;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (journal.count("full-chart") == 0 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    watchdog.stop();
    EXPECT_EQ(journal.with("text 137 "), std::vector<std::string>{"EEG signal lost. Clean the contacts."});
    EXPECT_EQ(state.connectionId, -1);
}

}  // namespace
}  // namespace stillpoint::headset_test
