// Start is never a dead end: every way a start or a session ends lets the next Start begin afresh,
// and the search for the headset can be watched and stopped. The real window, the real libraries (or
// a stand-in algorithm library whose Init fails) and the headset simulator.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <set>

#include "hedlink.h"
#include "session_fixture.h"
#include "session_texts.h"
#include "sound_files.h"
#include "shell_fakes.h"

namespace stillpoint::e2e_test {
namespace {

using ::testing::Contains;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::StartsWith;

const char kPoorRow[] = "200,0,0,9000,9000,9000,9000,9000,9000,9000,9000";
const char kGoodRow[] = "0,50,60,2500,900,3600,1600,700,700,300,200";
const char kQuietMeditationRow[] = "0,40,0,2500,900,3600,1600,700,700,300,200";  // no second counts

class SessionStartTest : public SessionFixture {
protected:
    bool portIsFree() {
        const int id = HL_GetNewConnectionId();
        const bool free = HL_Connect(id, "\\\\.\\COM1", 57600, HL_SOURCE_SERIAL) == 0;
        HL_FreeConnection(id);
        return free;
    }
};

TEST_F(SessionStartTest, PoorSignalBeforeTheFirstSecondSaysSoAndASecondStartBeginsTheSession) {
    // Twenty seconds of a badly seated headset (at twice the pace), then good contact.
    const std::string timeline = writeTimeline({{40, kPoorRow}, {200, kGoodRow}});
    startSimulator({"timeline", timeline, "--speed", "2", "--no-raw"});
    openProgram();
    click(IDC_START);

    // The library pauses at the fourth poor value and stops at the tenth, before any second counted.
    ASSERT_TRUE(waitUntil([&] { return text(IDC_STATUS) == kNoCleanSignalText; }, 30));
    ASSERT_TRUE(waitUntil([&] { return layout() == kIdleLayout && state_->connectionId == -1; }, 10));
    EXPECT_FALSE(headset_->readerRunning());
    EXPECT_EQ(state_->sessionSeconds, 0);

    // The user seats the headset and presses Start again.
    ASSERT_TRUE(waitUntil([&] { return simulatorSeconds() > 21; }, 30));
    click(IDC_START);
    ASSERT_TRUE(waitUntil([&] { return state_->sessionSeconds >= 2 && layout() == kRunningLayout; }, 30));
    EXPECT_TRUE(headset_->readerRunning());
    click(IDC_STOP);
    ASSERT_TRUE(waitUntil([&] { return layout() == kIdleLayout && state_->connectionId == -1; }, 20));
}

TEST_F(SessionStartTest, AHeadsetThatFallsSilentBeforeTheFirstSecondIsARadioLoss) {
    // The headset answers the search, then sends nothing more.
    const std::string timeline = writeTimeline({{3, kQuietMeditationRow}});
    startSimulator({"timeline", timeline, "--no-raw"});
    openProgram();
    click(IDC_START);
    ASSERT_TRUE(waitUntil([&] { return text(IDC_STATUS).starts_with("Connected to headset"); }, 30));

    ASSERT_TRUE(waitForLossSequence(kRadioSignalLostText));
    EXPECT_THAT(windowCalls_.entries(), Contains("picture headset images/check_the_battery.bmp"));
    EXPECT_EQ(state_->connectionId, -1);
    EXPECT_FALSE(headset_->readerRunning());
    EXPECT_EQ(state_->sessionSeconds, 0);
}

TEST_F(SessionStartTest, ContactLostDuringAPauseEndsTheSessionAsAnyContactLoss) {
    const std::string timeline = writeTimeline({{16, kGoodRow}, {60, kPoorRow}});
    startSimulator({"timeline", timeline, "--speed", "2", "--no-raw"});
    openProgram();
    click(IDC_START);
    ASSERT_TRUE(waitUntil([&] { return state_->sessionSeconds >= 1 && layout() == kRunningLayout; }, 30));
    click(IDC_PAUSE);
    ASSERT_TRUE(waitUntil([&] { return text(IDC_PAUSE) == "Resume"; }, 10));

    ASSERT_TRUE(waitForLossSequence(kEegSignalLostText));
    EXPECT_EQ(text(IDC_PAUSE), "Pause");
    EXPECT_TRUE(soundPlayed("sounds/signallost.wav"));
    EXPECT_THAT(windowCalls_.entries(), Contains("picture headset images/clean_the_contacts.bmp"));
    EXPECT_EQ(state_->connectionId, -1);
    EXPECT_FALSE(headset_->readerRunning());

    windowCalls_.clear();
    click(IDC_START);  // and the next Start connects again
    ASSERT_TRUE(waitUntil([&] { return text(IDC_STATUS).starts_with("Connected to headset"); }, 30));
}

TEST_F(SessionStartTest, LibraryWhoseInitFailsIsReportedAndTheHeadsetLetGo) {
    shell_test::FakeQmx library(FAKE_QMX_FULL);
    ASSERT_TRUE(library.loaded());
    library.reset(QMX_RET_FAIL, QMX_RET_NOT_INIT);
    startSimulator({"calm", "--speed", "10", "--no-raw"});
    openProgram(FAKE_QMX_FULL);
    click(IDC_START);

    ASSERT_TRUE(
        waitUntil([&] { return text(IDC_STATUS) == "QmxCalc inited failure [1]. Press Start to try again."; }, 30));
    ASSERT_TRUE(waitUntil([&] { return layout() == kIdleLayout && state_->connectionId == -1; }, 10));
    EXPECT_FALSE(headset_->readerRunning());
    EXPECT_TRUE(portIsFree());

    library.reset();  // the library works again
    click(IDC_START);
    ASSERT_TRUE(waitUntil([&] { return library.calls("start") == 1; }, 30));
    EXPECT_EQ(library.calls("init"), 1);
}

TEST_F(SessionStartTest, TheSearchShowsEachPortAndStopEndsIt) {
    for (int port : {1, 2, 3}) silentPort(port);
    startSimulator({"calm", "--speed", "10", "--no-raw", "--port", "4"}, 4);
    openProgram();

    click(IDC_START);
    std::set<std::string> shown;
    std::set<ButtonLayout> layoutsDuringSearch;
    ASSERT_TRUE(waitUntil(
        [&] {
            shown.insert(text(IDC_STATUS));
            if (text(IDC_STATUS).starts_with("Checking port")) layoutsDuringSearch.insert(layout());
            return text(IDC_STATUS) == "Checking port COM3";
        },
        30));
    EXPECT_THAT(shown, Contains("Checking port COM1")) << "each port is shown while it is tried";
    EXPECT_THAT(shown, Contains("Checking port COM2"));
    EXPECT_EQ(layoutsDuringSearch, std::set<ButtonLayout>{kSearchingLayout}) << "Start off, Stop on";

    const auto pressed = std::chrono::steady_clock::now();
    click(IDC_STOP);
    ASSERT_TRUE(waitUntil([&] { return layout() == kIdleLayout; }, 10));
    const double stopSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - pressed).count();
    std::printf("Stop ended the search %.3f s after it was pressed\n", stopSeconds);
    EXPECT_EQ(text(IDC_STATUS), kIdleStatusText);
    EXPECT_EQ(state_->connectionId, -1);
    EXPECT_THAT(headsetStatusTexts(), Not(Contains(StartsWith("Headset found"))));

    // A search left to run finds the headset behind the silent ports.
    click(IDC_START);
    ASSERT_TRUE(waitUntil([&] { return text(IDC_STATUS).starts_with("Connected to headset with port COM4"); }, 40));
    EXPECT_THAT(headsetStatusTexts(), Contains("Headset found at port COM4, connecting..."));
}

// Key repeat on Start: the second Start is ignored, and Stop during the first port ends the search at
// once instead of letting a queued Start search every port again.
TEST_F(SessionStartTest, StartStartStopDuringTheSearchEndsItAtOnce) {
    for (int port : {1, 2, 3}) silentPort(port);
    startSimulator({"calm", "--speed", "10", "--no-raw", "--port", "4"}, 4);
    openProgram();

    click(IDC_START);
    window_->command(IDC_START);  // the key's repeat
    ASSERT_TRUE(waitUntil([&] { return text(IDC_STATUS) == "Checking port COM1"; }, 30));
    click(IDC_STOP);
    ASSERT_TRUE(waitUntil([&] { return layout() == kIdleLayout && state_->connectionId == -1; }, 10));
    EXPECT_FALSE(program_->sessionControl().starting()) << "no Start waits behind the Stop";
    EXPECT_EQ(text(IDC_STATUS), kIdleStatusText);
    EXPECT_THAT(headsetStatusTexts(), Not(Contains("Checking port COM2")));
}

// Stop given inside the connect sound's pause at the first counted second (held there through the
// clock's seam): the library's stopped and released states still reach the program, the session
// ends, and the next Start begins a session.
TEST_F(SessionStartTest, StopDuringTheConnectSoundLeavesStartWorking) {
    startSimulator({"calm", "--speed", "10", "--no-raw"});
    openProgram();
    setChecked(IDC_CONNECT_SOUND, true);
    clock_.holdPausesOf(500);
    click(IDC_START);
    ASSERT_TRUE(waitUntil([&] { return clock_.holding(); }, 60));
    EXPECT_TRUE(soundPlayed(kConnectSound));

    const std::uint32_t released = state_->releasedEvents;
    click(IDC_STOP);
    // The library's Stop and Uninit return with their events taken while the pause still holds.
    EXPECT_TRUE(waitUntil([&] { return state_->releasedEvents > released; }, 20));
    EXPECT_TRUE(clock_.holding());
    clock_.release();
    ASSERT_TRUE(waitUntil([&] { return layout() == kIdleLayout && state_->idle && state_->connectionId == -1; }, 20));
    EXPECT_FALSE(state_->algoInited);

    click(IDC_START);
    ASSERT_TRUE(waitUntil([&] { return layout() == kRunningLayout && state_->sessionSeconds >= 2; }, 60));
    click(IDC_STOP);
    ASSERT_TRUE(waitUntil([&] { return layout() == kIdleLayout && state_->connectionId == -1; }, 20));
}

// Exit right after the session timer ended a session, while the end sound's pause still runs: the
// window goes at once and the release finishes behind it.
TEST_F(SessionStartTest, ExitDuringATimerEndHidesTheWindowAtOnceAndReleasesBehindIt) {
    startSimulator({"calm", "--speed", "10", "--no-raw"});
    openProgram();
    click(IDC_TIMER_ON);
    click(IDC_TIMER_1);
    clock_.holdPausesOf(1100);  // the end sound's pause, held until after Exit
    click(IDC_START);
    ASSERT_TRUE(waitUntil([&] { return clock_.holding(); }, 120));

    window_->command(IDM_EXIT);
    EXPECT_FALSE(window_->isVisible()) << "hidden before the event loop runs again";
    ASSERT_TRUE(waitUntil([&] { return window_->shutdownFinished(); }, 30)) << "the held pause is cut short";
    EXPECT_EQ(state_->connectionId, -1);
    EXPECT_FALSE(headset_->readerRunning());
    EXPECT_TRUE(portIsFree());
    clock_.release();
}

TEST_F(SessionStartTest, ClosingTheWindowDuringTheSearchEndsTheProgram) {
    silentPort(1);
    openProgram();
    click(IDC_START);
    ASSERT_TRUE(waitUntil([&] { return text(IDC_STATUS) == "Checking port COM1"; }, 30));

    window_->close();  // the close box
    settle();
    EXPECT_FALSE(window_->isVisible());
    ASSERT_TRUE(waitUntil([&] { return window_->shutdownFinished(); }, 30));
    EXPECT_EQ(state_->connectionId, -1);
    EXPECT_FALSE(headset_->readerRunning());
    EXPECT_FALSE(program_->sessionControl().starting());
}

}  // namespace
}  // namespace stillpoint::e2e_test
