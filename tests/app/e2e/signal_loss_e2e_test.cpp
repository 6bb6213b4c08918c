// Sessions that lose the signal: the contacts (poor signal from the headset) and the radio link
// (the stream stops while the port stays open), and a Start with no headset present.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "port_map.h"
#include "session_fixture.h"

namespace stillpoint::e2e_test {
namespace {

using ::testing::Contains;
using ::testing::StartsWith;

class SignalLossTest : public SessionFixture {};

TEST_F(SignalLossTest, LostContactEndsTheSessionWithTheCleaningHint) {
    // Ten seconds of good contact (one at ten times the pace), then the sensor off the forehead: the
    // library pauses for poor signal at the fourth off-head value. Left off the head, it would stop
    // itself six values later, 0.6 s at this pace, which can fall between two of the watchdog's checks
    // (0.9 s apart); a library that stopped itself has ended the session before the watchdog looks.
    // So contact comes back for a moment at every sixth value (an acceptable value, not a perfect
    // one): the count towards the stop starts again, and the library stays paused for poor signal
    // until the watchdog acts, however late its check falls.
    const std::string off = "200,0,0,9000,9000,9000,9000,9000,9000,9000,9000";
    const std::string moment = "28,0,0,9000,9000,9000,9000,9000,9000,9000,9000";
    std::vector<std::pair<int, std::string>> rows = {{100, "0,50,60,2500,900,3600,1600,700,700,300,200"}, {4, off}};
    for (int k = 0; k < 60; ++k) {
        rows.emplace_back(5, off);
        rows.emplace_back(1, moment);
    }
    startSimulator({"timeline", writeTimeline(rows), "--speed", "10", "--no-raw"});
    openProgram();
    click(IDC_START);
    ASSERT_TRUE(waitUntil([&] { return layout() == kRunningLayout && state_->sessionSeconds > 0; }, 30));

    const std::string lostText = "EEG signal lost. Clean the contacts.";
    ASSERT_TRUE(waitForLossSequence(lostText));

    // The alarm sounds with the message, and the session ends 1.5 s later: whatever the load, Start
    // comes back no sooner than that after the message.
    const auto lost = tee_->firstMade("text " + std::to_string(IDC_STATUS) + " " + lostText);
    ASSERT_TRUE(lost.has_value());
    const auto ended = tee_->firstMade("enable " + std::to_string(IDC_START) + " 1", *lost);
    ASSERT_TRUE(ended.has_value()) << "Start was not enabled again";
    EXPECT_GE(*ended - *lost, std::chrono::milliseconds(1500));

    EXPECT_EQ(text(IDC_PAUSE), "Pause");
    EXPECT_TRUE(soundPlayed("sounds/signallost.wav"));
    EXPECT_THAT(windowCalls_.entries(), Contains("picture headset images/clean_the_contacts.bmp"));
    EXPECT_THAT(windowCalls_.entries(), Contains("picture status images/no_signal.bmp"));
    EXPECT_EQ(state_->connectionId, -1);
    EXPECT_FALSE(headset_->readerRunning());
}

TEST_F(SignalLossTest, SensorLeftOffTheHeadEndsTheSessionWhicheverNoticesFirst) {
    // Off the head for good at ten times the pace: the library pauses at the fourth poor value and
    // stops itself 0.6 s later, before or after the watchdog's next check. Either way the session
    // ends with the contact-loss sequence.
    const std::string timeline = writeTimeline(
        {{100, "0,50,60,2500,900,3600,1600,700,700,300,200"}, {60, "200,0,0,9000,9000,9000,9000,9000,9000,9000,9000"}});
    startSimulator({"timeline", timeline, "--speed", "10", "--no-raw"});
    openProgram();
    click(IDC_START);
    ASSERT_TRUE(waitUntil([&] { return layout() == kRunningLayout && state_->sessionSeconds > 0; }, 30));

    const std::string lostText = "EEG signal lost. Clean the contacts.";
    ASSERT_TRUE(waitForLossSequence(lostText));
    EXPECT_EQ(windowCalls_.count(textEntry(IDC_STATUS, lostText)), 1) << "ended once";
    EXPECT_THAT(windowCalls_.entries(), Contains("picture headset images/clean_the_contacts.bmp"));
    EXPECT_EQ(state_->connectionId, -1);
    EXPECT_FALSE(headset_->readerRunning());
}

TEST_F(SignalLossTest, SilentRadioEndsTheSessionAboutSevenSecondsAfterTheLastPacket) {
    startSimulator({"calm", "--speed", "10", "--no-raw", "--after", "60"});
    openProgram();
    click(IDC_START);
    ASSERT_TRUE(waitUntil([&] { return layout() == kRunningLayout && state_->sessionSeconds > 0; }, 30));

    // The last second the session counted, as the user sees it in the session time.
    std::string lastTime = text(IDC_SESSION_TIME);
    auto lastTick = std::chrono::steady_clock::now();
    ASSERT_TRUE(waitUntil(
        [&] {
            if (text(IDC_SESSION_TIME) != lastTime) {
                lastTime = text(IDC_SESSION_TIME);
                lastTick = std::chrono::steady_clock::now();
            }
            return text(IDC_STATUS) == "Radio signal lost. Check the battery.";
        },
        60));
    const double quiet = std::chrono::duration<double>(std::chrono::steady_clock::now() - lastTick).count();

    // Checked every 0.9 s on whole UTC seconds: between 6 and 8 s; generous bounds for a busy machine
    // (the last tick may reach the window late, which shortens what is measured here).
    EXPECT_GT(quiet, 4.0);
    EXPECT_LT(quiet, 20.0);
    ASSERT_TRUE(waitForFullChartAfter(
        windowCalls_.indexOf(textEntry(IDC_STATUS, "Radio signal lost. Check the battery.")), 20));
    ASSERT_TRUE(waitUntil([&] { return layout() == kIdleLayout; }, 10));
    EXPECT_TRUE(soundPlayed("sounds/signallost.wav"));
    EXPECT_THAT(windowCalls_.entries(), Contains("picture headset images/check_the_battery.bmp"));
    EXPECT_EQ(state_->connectionId, -1);
}

TEST_F(SignalLossTest, NoHeadsetIsReportedAfterTheScan) {
    openProgram();  // ports/ is empty; only the machine's own serial devices remain
    const auto systemPorts = portmap::listSystemPorts();

    click(IDC_START);

    ASSERT_TRUE(waitUntil([&] { return text(IDC_STATUS).starts_with("No headset found"); },
                          3.0 * static_cast<double>(systemPorts.size()) + 30));
    ASSERT_TRUE(waitUntil([&] { return layout() == kIdleLayout; }, 10));
    EXPECT_FALSE(state_->portFound);
    EXPECT_EQ(state_->connectionId, -1);
    // Only the machine's own ports are tried; numbers without a device are skipped without a word.
    const std::vector<std::string> texts = headsetStatusTexts();
    EXPECT_LE(static_cast<std::size_t>(std::count_if(texts.begin(), texts.end(),
                                                     [](const std::string& t) { return t.starts_with("Checking"); })),
              systemPorts.size());
    if (systemPorts.empty()) {
        EXPECT_EQ(headsetStatusTexts(), std::vector<std::string>{"No headset found"});
    }
}

}  // namespace
}  // namespace stillpoint::e2e_test
