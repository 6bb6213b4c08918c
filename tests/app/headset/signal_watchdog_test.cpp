// The signal watchdog: when each check finds a session lost, which session it names, and its period.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "headset_fakes.h"
#include "signal_watchdog.h"
#include "wait_until.h"

namespace stillpoint::headset_test {
namespace {

using ::testing::Each;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Both arguments are seconds of the minute, 0 to 59, so only their distance can be judged: 7 to 53
// apart counts as lost. With the last tick at 58, second 5 is 53 apart, which is 7 seconds across
// the minute's end, and second 4 is 54 apart, only 6 seconds.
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

// The members are built in this order and destroyed in reverse: calls comes first because the
// fakes are constructed with it, and watchdog last because it works on state and clock.
class SignalWatchdogTest : public ::testing::Test {
protected:
    SignalWatchdogTest() {
        // A session that has counted seconds, with ticks arriving.
        state.sessionSeconds = 12;
        state.idle = false;
        state.sessionRunning = true;
        clock.second = 30;
        state.lastTickSecond = 29;
        watchdog.attach(commands);
    }
    // Stops the thread before the members it uses are destroyed. It also runs where start() was
    // never called, or after the test has stopped the watchdog itself, so stop() has to accept
    // both.
    ~SignalWatchdogTest() override { watchdog.stop(); }

    CallLog calls;
    ProgramState state;
    FakeClock clock{calls};
    FakeCommands commands{calls};
    SignalWatchdog watchdog{state, clock};
};

TEST_F(SignalWatchdogTest, LostContactIsHandedOnForTheSessionJudged) {
    state.signalLost = true;
    watchdog.checkOnce();
    EXPECT_THAT(calls.entries(), ElementsAre("lost eeg 7"));
    EXPECT_EQ(state.watchdogSecond, 30);
}

TEST_F(SignalWatchdogTest, TicksStoppedSevenSecondsAgoAreARadioLoss) {
    state.lastTickSecond = 58;
    clock.second = 4;  // 54 apart: 6 seconds the other way round the minute
    watchdog.checkOnce();
    EXPECT_THAT(calls.entries(), IsEmpty());

    clock.second = 5;
    watchdog.checkOnce();
    EXPECT_THAT(calls.entries(), ElementsAre("lost radio 7"));
}

// Both losses hold here: signalLost is set and the ticks are 20 seconds old, inside 7 to 53.
// ElementsAre allows one entry only, so the check must end with the first verdict.
TEST_F(SignalWatchdogTest, LostContactComesBeforeSilentRadio) {
    state.signalLost = true;
    state.lastTickSecond = 0;
    clock.second = 20;
    watchdog.checkOnce();
    EXPECT_THAT(calls.entries(), ElementsAre("lost eeg 7"));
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
        {__LINE__, 0, false, true, false},   // before the first counted second
        {__LINE__, 12, true, false, false},  // idle between sessions
        {__LINE__, 12, false, true, true},   // the user paused: no ticks come, none are missed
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
        EXPECT_THAT(calls.entries(), IsEmpty());
    }
}

TEST_F(SignalWatchdogTest, LostContactDuringAPauseIsStillHandedOn) {
    state.paused = true;
    state.signalLost = true;
    watchdog.checkOnce();
    EXPECT_THAT(calls.entries(), ElementsAre("lost eeg 7"));
}

// Before the first counted second there are no ticks to judge, so times in milliseconds decide.
// The numbers fit silence running from the later of reader start and last packet: 7500 and 500 ms
// ago give 500, no loss; 7500 and 7000 give 7000, a loss.
TEST_F(SignalWatchdogTest, AConnectedHeadsetThatSendsNothingBeforeTheFirstSecondIsARadioLoss) {
    state.sessionSeconds = 0;
    state.idle = true;
    commands.readerSince = clock.monotonic - 6000;
    watchdog.checkOnce();
    EXPECT_THAT(calls.entries(), IsEmpty()) << "6 s without a packet";

    state.lastPacketMs = clock.monotonic - 500;  // a packet came after the reader started
    commands.readerSince = clock.monotonic - 7500;
    watchdog.checkOnce();
    EXPECT_THAT(calls.entries(), IsEmpty()) << "packets flow, only no second is counted yet";

    state.lastPacketMs = clock.monotonic - 7000;
    watchdog.checkOnce();
    EXPECT_THAT(calls.entries(), ElementsAre("lost radio 7"));
}

TEST_F(SignalWatchdogTest, ThreadChecksEvery900MillisecondsAndStops) {
    std::atomic<int> periods{0};
    // The callback runs on the watchdog's thread, hence the atomic, and its 1 ms stands for the
    // 900 ms asked for. It holds a reference to a local, so the thread must be stopped before this
    // test returns.
    clock.onSleep = [&periods](int) {
        ++periods;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    };
    state.signalLost = true;
    watchdog.start();
    test_support::waitUntil([&] { return periods >= 5; }, std::chrono::seconds(30), std::chrono::milliseconds(1));
    watchdog.stop();
    // Read after stop(), when the log no longer grows. The last sleep may have been followed by
    // stop() instead of a check, hence the allowance of one below.
    const std::vector<std::string> sleeps = calls.with("sleep ");
    ASSERT_GE(sleeps.size(), 5u);
    EXPECT_THAT(sleeps, Each("900"));
    // One check after each full period.
    EXPECT_GE(calls.count("lost eeg 7"), static_cast<int>(sleeps.size()) - 1);
}

}  // namespace
}  // namespace stillpoint::headset_test
