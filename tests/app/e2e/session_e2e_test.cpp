// Whole sessions from the Start button to the assessment, with the headset simulator at ten times
// the real pace.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <regex>

#include "hedlink.h"
#include "session_fixture.h"

namespace stillpoint::e2e_test {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::MatchesRegex;
using ::testing::StartsWith;

// At ten times the pace one minute of session data takes about six real seconds, so the 30 and 60
// second waits below are upper limits, not expected durations.
const std::vector<std::string> kFastCalm = {"calm", "--speed", "10", "--no-raw"};

// The fixture runs on the test's own thread: queued window requests are handled only when settle()
// runs, from click() or inside waitUntil(). A field therefore has to be waited for before it is
// read.
class WholeSessionTest : public SessionFixture {};

// Checks one session from two sides: the tee's log gives the order of the requests, the widgets
// give what the window finally shows.
TEST_F(WholeSessionTest, OneMinuteTimerSessionFromStartToAssessment) {
    startSimulator(kFastCalm);
    openProgram();
    // Must come before the fields are read, since the patterns below expect values out of 100.
    useHundredScale();
    setChecked(IDC_TIMER_ON, true);
    click(IDC_TIMER_1);
    ASSERT_EQ(layout(), kIdleLayout);
    // The chart may already hold pixels in the curve colours, so the later check compares against
    // this count instead of zero.
    const int curvesBefore = chartCurvePixels();

    click(IDC_START);

    // Reads the log rather than the label, because a status text can be replaced before a poll of
    // the label sees it.
    ASSERT_TRUE(waitUntil([&] { return headsetStatusTexts().size() >= 4; }, 30));
    const auto texts = headsetStatusTexts();
    ASSERT_EQ(texts.size(), 4U);
    EXPECT_EQ(texts[0], "Checking port COM1");
    EXPECT_EQ(texts[1], "Headset found at port COM1, connecting...");
    EXPECT_EQ(texts[2], "Headset found at port COM1, connecting...");
    EXPECT_THAT(texts[3], MatchesRegex("Connected to headset with port COM1 \\(/dev/pts/[0-9]+\\)"));
    // The tee logs a text before passing it to the window, so the label can still lag behind the
    // log here.
    ASSERT_TRUE(waitUntil([&] { return text(IDC_STATUS).starts_with("Connected to headset with port COM1"); }, 10));
    // A serial link, not Bluetooth.
    EXPECT_TRUE(waitUntil([&] { return windowCalls_.count("picture headset images/mmd.bmp") == 1; }, 10));

    // The library runs, the seconds count, the fields fill.
    ASSERT_TRUE(waitUntil([&] { return layout() == kRunningLayout; }, 30));
    ASSERT_TRUE(waitUntil([&] { return !text(IDC_SESSION_TIME).empty() && !text(IDC_LEVEL_MEAN).empty(); }, 30));
    // The current level is padded to three characters, as in " 70/100", while the mean is not, as
    // in "70/100".
    EXPECT_THAT(text(IDC_LEVEL), MatchesRegex(" *[0-9]+/100"));
    EXPECT_THAT(text(IDC_LEVEL_MEAN), MatchesRegex("[0-9]+/100"));
    EXPECT_THAT(text(IDC_DELTA_POWER), MatchesRegex("[0-9]+"));
    EXPECT_THAT(text(IDC_ALPHA1_RATIO), MatchesRegex("0\\.[0-9][0-9]"));
    EXPECT_THAT(text(IDC_DISTRACTION_MEAN), MatchesRegex("[0-9]+/100"));
    EXPECT_THAT(text(IDC_START_CLOCK), MatchesRegex("[0-9]{2}:[0-9]{2}:[0-9]{2}  [0-9]{2}/[0-9]{2}/[0-9]{4}"));

    // The timer ends the session after one minute of data: Stop, the assessment, the bells.
    ASSERT_TRUE(waitUntil([&] { return windowCalls_.count("click-stop") > 0; }, 60));
    // Searching from the position of the stop request keeps a full redraw made earlier in the
    // session from ending the wait.
    ASSERT_TRUE(waitForFullChartAfter(windowCalls_.indexOf("click-stop"), 20));
    ASSERT_TRUE(waitUntil([&] { return layout() == kIdleLayout; }, 10));
    ASSERT_TRUE(waitUntil([&] { return soundPlayed("sounds/bells.wav"); }, 20));
    // Data may still arrive between the timer's end and the stop. At this pace one real second is
    // ten session seconds, so 1:09 passes and 1:10 fails.
    EXPECT_THAT(text(IDC_SESSION_TIME), MatchesRegex("1:0[0-9]"));
    EXPECT_EQ(text(IDC_PAUSE), "Pause");
    EXPECT_EQ(text(IDC_LEVEL), "");   // emptied by Stop
    EXPECT_EQ(text(IDC_STATUS), "");  // too short to be judged
    EXPECT_EQ(text(IDC_ADVICE),
              "Insufficient session duration to assess the quality of meditation. Meditate for at least 2 minutes or "
              "longer.");
    EXPECT_GT(chartCurvePixels(), curvesBefore + 100);
    // settle() notes each change of the three buttons, so this proves the running state was passed
    // through, and the next line that idle came last.
    EXPECT_THAT(layouts_, Contains(kRunningLayout));
    EXPECT_EQ(layouts_.back(), kIdleLayout);
    EXPECT_EQ(state_->connectionId, -1);
    EXPECT_FALSE(headset_->readerRunning());
}

TEST_F(WholeSessionTest, SecondStartReconnectsWithoutScanningAndExitReleasesEverything) {
    startSimulator(kFastCalm);
    openProgram();
    click(IDC_START);
    ASSERT_TRUE(waitUntil([&] { return !text(IDC_SESSION_TIME).empty() && layout() == kRunningLayout; }, 30));
    // Taken before the click, so that only a full redraw requested from here on counts as the end
    // of Stop.
    const std::size_t beforeStop = windowCalls_.entries().size();
    click(IDC_STOP);
    ASSERT_TRUE(waitForFullChartAfter(beforeStop, 20));
    ASSERT_TRUE(waitUntil([&] { return layout() == kIdleLayout; }, 10));
    EXPECT_EQ(state_->connectionId, -1);

    // Without this the texts of the first Start would still be in the log, and the check for
    // exactly one status text would fail.
    windowCalls_.clear();
    click(IDC_START);

    // Straight to the remembered port: no "Checking port", no settling wait.
    ASSERT_TRUE(waitUntil([&] { return !headsetStatusTexts().empty(); }, 30));
    EXPECT_THAT(headsetStatusTexts(), ElementsAre(StartsWith("Connected to headset with port COM1 (/dev/pts/")));
    ASSERT_TRUE(waitUntil([&] { return layout() == kRunningLayout && state_->sessionSeconds > 2; }, 30));
    EXPECT_TRUE(headset_->readerRunning());

    // Exit in the middle of the session.
    window_->command(IDM_EXIT);
    // One pass of the event loop must be enough to hide the window; the release may finish later,
    // which the next wait covers.
    settle();
    EXPECT_FALSE(window_->isVisible());
    ASSERT_TRUE(waitUntil([&] { return window_->shutdownFinished(); }, 30));
    EXPECT_EQ(state_->connectionId, -1);
    EXPECT_FALSE(headset_->readerRunning());
    EXPECT_FALSE(state_->algoInited);
    // The path is relative to the test's temporary folder, so the file can only come from this
    // run.
    EXPECT_TRUE(QFile::exists(QStringLiteral("eeg.cfg")));
    // The port is free again: another opener gets it.
    const int id = HL_GetNewConnectionId();
    ASSERT_GE(id, 0);
    EXPECT_EQ(HL_Connect(id, "\\\\.\\COM1", 57600, HL_SOURCE_SERIAL), 0);
    HL_FreeConnection(id);
}

// The worked example of the level computation, one second of it repeated: level 90 from the
// formula, shown as 70; distraction 19, sinking 6 after the gamma damping.
TEST_F(WholeSessionTest, WorkedExampleArrivesAtTheWindowFields) {
    // The last eight numbers are the band powers, in the order of the table below. With --loop the
    // same second repeats for as long as the test needs it.
    const std::string timeline = writeTimeline({{20, "0,50,60,2500,900,3600,1600,700,700,300,200"}});
    startSimulator({"timeline", timeline, "--loop", "--speed", "10", "--no-raw"});
    openProgram();
    useHundredScale();

    click(IDC_START);
    ASSERT_TRUE(waitUntil([&] { return state_->sessionSeconds >= 3 && text(IDC_LEVEL_MAX) == "70"; }, 40));

    EXPECT_EQ(text(IDC_LEVEL), " 70/100");
    EXPECT_EQ(text(IDC_AVERAGE), " 70");
    EXPECT_EQ(text(IDC_LEVEL_MEAN), "70/100");
    // Every second is identical, so mean and maximum must agree: 19 and 19 here, 6 and 6 below.
    EXPECT_EQ(text(IDC_DISTRACTION_MEAN), "19/100");
    EXPECT_EQ(text(IDC_DISTRACTION_MAX), "19");
    EXPECT_EQ(text(IDC_SINKING_MEAN), "6/100");
    EXPECT_EQ(text(IDC_SINKING_MAX), "6");
    // One band: its three control ids and the expected texts. The line number goes into the trace,
    // so a failure names the table row.
    struct Row {
        int line;
        int ratio, power, max;
        std::string ratioText, powerText;
    };
    // The ratios match the square root of a band's share of the total power, 10500: 2500/10500 is
    // 0.238, whose root is 0.49, and 200/10500 gives 0.14.
    const Row rows[] = {
        {__LINE__, IDC_DELTA_RATIO, IDC_DELTA_POWER, IDC_DELTA_MAX, "0.49", "2500"},
        {__LINE__, IDC_THETA_RATIO, IDC_THETA_POWER, IDC_THETA_MAX, "0.29", "900"},
        {__LINE__, IDC_ALPHA1_RATIO, IDC_ALPHA1_POWER, IDC_ALPHA1_MAX, "0.59", "3600"},
        {__LINE__, IDC_ALPHA2_RATIO, IDC_ALPHA2_POWER, IDC_ALPHA2_MAX, "0.39", "1600"},
        {__LINE__, IDC_BETA1_RATIO, IDC_BETA1_POWER, IDC_BETA1_MAX, "0.26", "700"},
        {__LINE__, IDC_BETA2_RATIO, IDC_BETA2_POWER, IDC_BETA2_MAX, "0.26", "700"},
        {__LINE__, IDC_GAMMA1_RATIO, IDC_GAMMA1_POWER, IDC_GAMMA1_MAX, "0.17", "300"},
        {__LINE__, IDC_GAMMA2_RATIO, IDC_GAMMA2_POWER, IDC_GAMMA2_MAX, "0.14", "200"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.line);
        EXPECT_EQ(text(row.ratio), row.ratioText);
        EXPECT_EQ(text(row.power), row.powerText);
        // The power never changes, so the maximum shows the same text as the current value.
        EXPECT_EQ(text(row.max), row.powerText);
    }
    click(IDC_STOP);
    ASSERT_TRUE(waitUntil([&] { return layout() == kIdleLayout; }, 20));
}

}  // namespace
}  // namespace stillpoint::e2e_test
