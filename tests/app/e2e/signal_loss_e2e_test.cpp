// Sessions that lose the signal: the contacts (poor signal from the headset) and the radio link
// (the stream stops while the port stays open), and a Start with no headset present.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "port_map.h"
#include "session_fixture.h"

namespace stillpoint::e2e {
namespace {

using ::testing::Contains;
using ::testing::StartsWith;

class SignalLossTest : public SessionFixture {};

TEST_F(SignalLossTest, LostContactEndsTheSessionWithTheCleaningHint) {
    // Ten seconds of good contact (one at ten times the pace), then the sensor off the forehead.
    const std::string timeline = writeTimeline({{100, "0,50,60,2500,900,3600,1600,700,700,300,200"},
                                                {60, "200,0,0,9000,9000,9000,9000,9000,9000,9000,9000"}});
    startSimulator({"timeline", timeline, "--speed", "10", "--no-raw"});
    openProgram();
    click(IDC_START);
    ASSERT_TRUE(waitUntil([&] { return layout() == kRunningLayout && state_->sessionSeconds > 0; }, 30));

    ASSERT_TRUE(waitUntil([&] { return text(IDC_STATUS) == "EEG signal lost. Clean the contacts."; }, 40));
    // The sequence ends with a full-view chart redraw, after the alarm has sounded.
    ASSERT_TRUE(waitForFullChartAfter(journalIndexOf("text 137 EEG signal lost. Clean the contacts."), 20));
    ASSERT_TRUE(waitUntil([&] { return layout() == kIdleLayout; }, 10));

    EXPECT_EQ(text(IDC_PAUSE), "Pause");
    EXPECT_TRUE(soundPlayed("sounds/signallost.wav"));
    EXPECT_THAT(headsetJournal_.entries(), Contains("picture headset images/clean_the_contacts.bmp"));
    EXPECT_THAT(headsetJournal_.entries(), Contains("picture status images/no_signal.bmp"));
    EXPECT_EQ(state_->connectionId, -1);
    EXPECT_FALSE(headset_->readerRunning());
    EXPECT_TRUE(state_->idle);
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
    ASSERT_TRUE(waitForFullChartAfter(journalIndexOf("text 137 Radio signal lost. Check the battery."), 20));
    ASSERT_TRUE(waitUntil([&] { return layout() == kIdleLayout; }, 10));
    EXPECT_TRUE(soundPlayed("sounds/signallost.wav"));
    EXPECT_THAT(headsetJournal_.entries(), Contains("picture headset images/check_the_battery.bmp"));
    EXPECT_EQ(state_->connectionId, -1);
}

TEST_F(SignalLossTest, NoHeadsetIsReportedAfterTheScan) {
    openProgram();  // ports/ is empty; only the machine's own serial devices remain
    const auto systemPorts = portmap::listSystemPorts();
    const auto before = std::chrono::steady_clock::now();

    click(IDC_START);

    ASSERT_TRUE(waitUntil([&] { return text(IDC_STATUS).starts_with("No headset found"); },
                          3.0 * static_cast<double>(systemPorts.size()) + 30));
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - before).count();
    EXPECT_EQ(layout(), kIdleLayout);
    EXPECT_FALSE(state_->portFound);
    EXPECT_EQ(state_->connectionId, -1);
    // Each device that opens is given 2.1 s; numbers without a device cost nothing.
    EXPECT_LT(seconds, 3.0 * static_cast<double>(systemPorts.size()) + 5.0);
    if (systemPorts.empty()) {
        EXPECT_EQ(headsetStatusTexts(), std::vector<std::string>{"No headset found"});
    }
}

}  // namespace
}  // namespace stillpoint::e2e
