// Durations as text, the statistics texts, time counters and runs, and the assessment at Stop.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "assessment.h"
#include "control_ids.h"
#include "seconds_to_text.h"
#include "session_fakes.h"
#include "statistics_texts.h"

namespace stillpoint::session_test {
namespace {

// These tests pin the arithmetic and the exact wording behind a session's statistics. Some drive a
// SessionRig: band powers are set, tick() advances one second, and the counters in the state and
// the last text posted to the fake UI are read. The others fill a ProgramState by hand and call
// the text or assessment functions directly, so no tick is needed. Tables carry __LINE__ in each
// row, and SCOPED_TRACE prints it, so a failure names the row that caused it.
TEST(SecondsToText, Formats) {
    struct Row {
        int line;
        int seconds;
        const char* text;
    };
    // Zero and negative durations give an empty text. The leading unit is not padded, the units
    // after it take two digits: 36061 = 10 * 3600 + 1 * 60 + 1 gives "10:01:01". The largest int
    // leaves 847 seconds after 596523 hours, which is 14:07, so hours have no upper cut.
    const Row rows[] = {
        {__LINE__, 0, ""},
        {__LINE__, 7, "7"},
        {__LINE__, 59, "59"},
        {__LINE__, 65, "1:05"},
        {__LINE__, 600, "10:00"},
        {__LINE__, 3599, "59:59"},
        {__LINE__, 3600, "1:00:00"},
        {__LINE__, 3605, "1:00:05"},
        {__LINE__, 36061, "10:01:01"},
        {__LINE__, -5, ""},
        {__LINE__, std::numeric_limits<int>::max(), "596523:14:07"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.line);
        EXPECT_EQ(secondsToText(row.seconds), row.text);
    }
}

TEST(StatisticsTexts, TimeCountersRunsAndTheirTexts) {
    SessionRig rig;
    rig.state.threshold = 60;
    // The expected counts need each second judged by its own powers; a longer average would blur
    // the single low second into its neighbours.
    rig.state.averaging1s = true;
    // Levels 70 (example powers) and 24 (equal powers) on the 0-100 scale.
    const bool high[] = {true, true, true, false, true, true};
    // Three high seconds, one low and two high: five seconds reach the threshold of 60, the
    // longest run is 3 and the run still open at the end is 2.
    for (const bool isHigh : high) {
        if (isHigh) {
            rig.setExamplePowers();
        } else {
            rig.setPowers(1000, 1000, 1000, 1000, 1000, 1000, 0, 0);
        }
        rig.tick();
    }
    EXPECT_EQ(rig.state.meditationSeconds, 5);
    EXPECT_EQ(rig.state.above90Seconds, 0);
    // run60 is the current run, which the low fourth second set back to 0, while maxSolid60 keeps
    // the longest one.
    EXPECT_EQ(rig.state.run60, 2);
    EXPECT_EQ(rig.state.maxSolid60, 3);
    // A level of exactly 70 counts for mst70, so the limit is inclusive.
    EXPECT_EQ(rig.state.mst70, 3);
    EXPECT_EQ(rig.state.mst80, 0);
    // Integer division on both sides: 374 / 6 gives 62, the fraction is dropped.
    EXPECT_EQ(rig.state.meanLevel100, (70 * 5 + 24) / 6);
    EXPECT_EQ(rig.ui.lastText(IDC_MEDITATION_TIME), "5");
    EXPECT_EQ(rig.ui.lastText(IDC_MAX_SOLID60), "3");
    // A count of zero is posted as an empty text, as secondsToText(0) gives.
    EXPECT_EQ(rig.ui.lastText(IDC_MST80), "");
    EXPECT_FALSE(rig.ui.lastText(IDC_LEVEL).has_value());  // algoInited is not set
}

TEST(StatisticsTexts, NinetyCountsAtNinetyAndNotAtEightyNine) {
    // Beta powers of 425 give the formula value 120.56 (level 90 on the 0-100 scale), 435 give
    // 119.56 (level 89); the other bands are those of the worked example.
    struct Row {
        int line;
        std::vector<int> levels;
        int above90;
        int mst90;
    };
    // above90 adds up all seconds at 90, mst90 is the longest unbroken run. In the third row the
    // 89 splits the 90s into runs of 1 and 2, so the total is 3 and the run 2.
    const Row rows[] = {
        {__LINE__, {90}, 1, 1},
        {__LINE__, {89}, 0, 0},
        {__LINE__, {90, 89, 90, 90, 89}, 3, 2},
        {__LINE__, {89, 90, 90, 90}, 3, 3},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.line);
        SessionRig rig;
        rig.state.averaging1s = true;
        for (std::size_t k = 0; k < row.levels.size(); ++k) {
            // Only 90 and 89 can be asked for: a row with another level would get the powers for
            // 89 and stop at the level check below.
            const float beta = row.levels[k] == 90 ? 425.0F : 435.0F;
            rig.setPowers(2500, 900, 3600, 1600, beta, beta, 300, 200);
            rig.tick();
            // This confirms the premise before the counters are judged. Seconds are numbered from
            // 1, hence k + 1.
            ASSERT_EQ(rig.level100(static_cast<int>(k) + 1), row.levels[k]) << "second " << k + 1;
        }
        EXPECT_EQ(rig.state.above90Seconds, row.above90);
        EXPECT_EQ(rig.state.mst90, row.mst90);
        // 89 and 90 both lie above 80, so this run is never broken and equals the number of ticks.
        EXPECT_EQ(rig.state.mst80, static_cast<int>(row.levels.size()));
        EXPECT_EQ(rig.ui.lastText(IDC_ABOVE90_TIME), secondsToText(row.above90));
        EXPECT_EQ(rig.ui.lastText(IDC_MST90), secondsToText(row.mst90));
    }
}

TEST(StatisticsTexts, ScaleDecidesTheTextsAndTheChartCopyKeepsTheMaxima) {
    auto state = std::make_unique<ProgramState>();
    FakeUi ui;
    // The level text depends on this flag; the first StatisticsTexts test shows that IDC_LEVEL
    // stays unposted without it.
    state->algoInited = true;
    state->sessionSeconds = 10;
    state->meanLevel100 = 64;
    state->meanLevel200 = 87;
    // The history is indexed by second, so entry 10 belongs to the second passed to the posting
    // functions below.
    state->level200History[10] = 150;
    state->level100History[10] = 100;
    state->maxLevel100 = 90;
    state->maxLevel200 = 120;

    // Scale 1 shows the 0-200 values and scale 2 the 0-100 ones. The two sets hold different
    // numbers, so a mix-up shows in the texts.
    state->levelScale = 1;
    postStatisticsTexts(*state, ui, 10);
    EXPECT_EQ(ui.lastText(IDC_LEVEL), "150/200");
    EXPECT_EQ(ui.lastText(IDC_AVERAGE), " 87");
    // This call also changes the state: the entry of 150 beats the old maximum of 120. The maximum
    // of the scale not shown is raised too, from 90 to 100.
    postLevelMeanMaxTexts(*state, ui, 10);
    EXPECT_EQ(ui.lastText(IDC_LEVEL_MEAN), "87/200");
    EXPECT_EQ(ui.lastText(IDC_LEVEL_MAX), "150");
    EXPECT_EQ(state->maxLevel100, 100);

    state->levelScale = 2;
    state->level100History[10] = 0;
    // 95 differs from the 100 reached above, so the text further down can only come from the
    // stored maximum, not from a history entry.
    state->maxLevel100 = 95;
    // Clearing first makes the empty list below speak for the next call alone.
    ui.clear();
    postLevelMeanMaxTexts(*state, ui, 10);  // a zero entry posts nothing
    EXPECT_TRUE(ui.texts().empty());
    repostLevelTextsAfterChart(*state, ui);  // the chart's copy has no such condition
    EXPECT_EQ(ui.lastText(IDC_LEVEL_MEAN), "64/100");
    EXPECT_EQ(ui.lastText(IDC_LEVEL_MAX), "95");
    EXPECT_EQ(ui.lastText(IDC_AVERAGE), " 64");

    // With scale 2 the mean in use is meanLevel100; at zero no average is posted.
    state->meanLevel100 = 0;
    ui.clear();
    repostLevelTextsAfterChart(*state, ui);
    EXPECT_FALSE(ui.lastText(IDC_AVERAGE).has_value());
}

// These texts are compared whole with the results, so a change of wording, quotes or capitals in
// the program must be made here too.
constexpr char kShort[] =
    "Insufficient session duration to assess the quality of meditation. Meditate for at least 2 minutes or longer.";
constexpr char kOver3[] =
    "The duration of continuous practice of correct shamatha is approximately longer than 3 months.";
constexpr char k3[] = "The duration of continuous practice of correct shamatha is approximately 3 months.";
constexpr char k2[] = "The duration of continuous practice of correct shamatha is approximately 2 months.";
constexpr char k1[] = "The duration of continuous practice of correct shamatha is approximately 1 month.";
constexpr char kLess[] =
    "The duration of CONTINUOUS practice of CORRECT shamatha is approximately less than one month.";
constexpr char kBoth[] =
    "Pay attention to the distractions & 'sinking' of the mind -- more control is needed (smriti/sati and "
    "samprajnata). Yoga is 'the curbing' ('nirodha') 'disturbances' ('vritti') on 'the mirror of the mind' "
    "('chitta').";
constexpr char kDistr[] =
    "Pay more attention to the distractions of the mind -- more stable control is needed (smriti/sati and "
    "samprajnata). Keep your mind without any thoughts on any one point or image.";
constexpr char kSink[] =
    "Pay more attention to the 'sinking' of the mind -- more collectedness (not rough concentration) of mind is "
    "required (smriti/sati and samprajnata).";
constexpr char kGood[] = "Good meditation.";
constexpr char kGoodGamma[] = "You are seems to be many years good meditator.";
constexpr char kExc[] = "Excellent meditation.";
constexpr char kExcGamma[] = "You are seems to be many years excellent meditator.";

// Under 120 seconds only the short-session advice is given. From there a mean200 of 80 earns
// "good", and 100 together with 300 seconds "excellent"; gamma1 from 4000 or gamma2 from 3000
// selects the longer wording. The advice follows the alpha1 ratio when mean100 also reaches 80,
// and distraction and sinking when mean200 stays below 80.
TEST(Assessment, EveryVerdictAndAdvice) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Row {
        int line;
        int seconds;
        int mean200;
        int mean100;
        int gamma1;
        int gamma2;
        float alpha1Ratio;
        int d;
        int s;
        const char* status;
        const char* advice;
    };
    // Neighbouring rows sit on either side of a limit: 119 and 120 seconds, 299 and 300, mean200
    // 99 and 100, gamma2 2999 and 3000. In the last rows one-sided advice needs the larger value
    // above 20 and the other not above 40: 45 with 40 blames distraction, 45 with 41 blames both.
    const Row rows[] = {
        {__LINE__, 119, 150, 100, 9000, 9000, 0.7F, 0, 0, "", kShort},
        {__LINE__, 120, 80, 80, 0, 0, 0.70F, 2, 3, kGood, kOver3},
        {__LINE__, 120, 80, 80, 4000, 0, 0.62F, 5, 7, kGoodGamma, k3},
        {__LINE__, 299, 100, 90, 0, 3000, 0.57F, 9, 11, kGoodGamma, k2},
        {__LINE__, 300, 100, 90, 3999, 3000, 0.52F, 11, 15, kExcGamma, k1},
        {__LINE__, 300, 100, 90, 3999, 2999, 0.52F, 12, 15, kExc, kLess},
        {__LINE__, 300, 99, 90, 0, 0, 0.50F, 0, 0, kGood, kLess},
        {__LINE__, 120, 85, 79, 0, 0, 0.60F, 0, 0, kGood, ""},  // no advice below 80
        {__LINE__, 120, 85, 79, 0, 0, 0.64F, 0, 0, kGood, ""},  // 0.64f is just below 0.64
        {__LINE__, 120, 85, 80, 0, 0, 0.64F, 0, 0, kGood, k3},  // ... and lands in the 3-month row
        {__LINE__, 120, 85, 80, 0, 0, 0.6401F, 2, 3, kGood, kOver3},
        {__LINE__, 120, 85, 80, 0, 0, nan, 0, 0, kGood, kLess},  // NaN fails every comparison
        {__LINE__, 120, 85, 79, 0, 0, nan, 0, 0, kGood, ""},
        {__LINE__, 120, 79, 79, 0, 0, 0.7F, 30, 30, "", kBoth},  // neither exceeds the other
        {__LINE__, 120, 79, 79, 0, 0, 0.7F, 20, 5, "", kBoth},   // 20 is not above 20
        {__LINE__, 120, 79, 79, 0, 0, 0.7F, 21, 5, "", kDistr},
        {__LINE__, 120, 79, 79, 0, 0, 0.7F, 5, 21, "", kSink},
        {__LINE__, 120, 79, 79, 0, 0, 0.7F, 50, 45, "", kBoth},  // both above 40
        {__LINE__, 120, 79, 79, 0, 0, 0.7F, 45, 41, "", kBoth},
        {__LINE__, 120, 79, 79, 0, 0, 0.7F, 45, 40, "", kDistr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.line);
        // A fresh state for each row keeps values of an earlier row from deciding a later one.
        auto state = std::make_unique<ProgramState>();
        state->sessionSeconds = row.seconds;
        state->meanLevel200 = row.mean200;
        state->meanLevel100 = row.mean100;
        state->bandMeanPower[idx(Band::Gamma1)] = row.gamma1;
        state->bandMeanPower[idx(Band::Gamma2)] = row.gamma2;
        state->bandMeanRatio[idx(Band::Alpha1)] = row.alpha1Ratio;
        state->meanDistraction = row.d;
        state->meanSinking = row.s;
        const SessionAssessment result = assessSession(*state);
        EXPECT_EQ(result.status, row.status);
        EXPECT_EQ(result.advice, row.advice);

        FakeUi ui;
        postSessionAssessment(*state, ui);
        // The whole list is compared: status first, then advice, and nothing else. An empty text
        // is posted as well, not skipped.
        EXPECT_EQ(ui.texts(), (std::vector<FakeUi::Text>{{IDC_STATUS, row.status}, {IDC_ADVICE, row.advice}}));
    }
}

TEST(Assessment, AMeanRatioShownAs064CanFallBelow064) {
    SessionRig rig;
    rig.state.bandMeanRatio[idx(Band::Alpha1)] = 0.64F;
    // The float nearest to 0.64 is about 0.63999999. Widened to double it is below the double
    // 0.64, whereas a comparison in float would find them equal; two decimals still print "0.64".
    EXPECT_LT(static_cast<double>(rig.state.bandMeanRatio[idx(Band::Alpha1)].load()), 0.64);
    EXPECT_EQ(formatText("%1.2f", static_cast<double>(rig.state.bandMeanRatio[idx(Band::Alpha1)].load())), "0.64");
}

}  // namespace
}  // namespace stillpoint::session_test
