// The per-second level, distraction and sinking, driven through the event handler with band powers.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "control_ids.h"
#include "level.h"
#include "session_fakes.h"

namespace stillpoint::session_test {
namespace {

// Runs the worked example once for each averaging mode, the parameter being averaging1s. One set
// of expected values serves both modes because the first second fills all four ring slots alike,
// so their mean equals the newest value.
class LevelTest : public ::testing::TestWithParam<bool> {
protected:
    SessionRig rig;
    // The mode has to be set before the first tick, which already computes a level.
    void SetUp() override { rig.state.averaging1s = GetParam(); }
};

// Delta 2500, Theta 900, Alpha1 3600, Alpha2 1600, Beta1 700, Beta2 700, Gamma1 300, Gamma2 200.
TEST_P(LevelTest, WorkedExampleOnTheFirstSecond) {
    rig.setExamplePowers();
    rig.tick();

    // Each value is 100 times the square root of the band's share of all eight bands (sum 10500),
    // rounded: Delta sqrt(2500 / 10500) = 0.488 gives 49, Gamma2 sqrt(200 / 10500) = 0.138 gives
    // 14.
    const int expectedBytes[kBandCount] = {49, 29, 59, 39, 26, 26, 17, 14};
    for (std::size_t b = 0; b < kBandCount; ++b) {
        SCOPED_TRACE(b);
        EXPECT_EQ(historyAt(rig.state.bandHistory[b], 1), expectedBytes[b]);
    }
    // The ring leaves the two gamma bands out, so its shares are of 10000, not 10500: Delta
    // sqrt(2500 / 10000) = 0.5, Beta1 sqrt(700 / 10000) = 0.2646.
    const float expectedRing[kRingBandCount] = {0.5F, 0.3F, 0.6F, 0.4F, 0.2646F, 0.2646F};
    for (std::size_t b = 0; b < kRingBandCount; ++b) {
        for (int slot = 0; slot < 4; ++slot) {  // the first second fills all four slots
            EXPECT_NEAR(rig.state.ratioRing[b][slot], expectedRing[b], 1e-4);
        }
    }
    // From Q = 100.12, levelFromRing takes 10 off and drops the fraction, giving 90; the scales
    // take off another 20, giving the 70 expected below.
    EXPECT_NEAR(levelFormulaOfSlot(rig.state.ratioRing, 0), 100.12, 0.005);
    EXPECT_EQ(levelFromRing(rig.state.ratioRing, 0, GetParam()), 90);
    EXPECT_EQ(rig.level100(1), 70);
    EXPECT_EQ(rig.level200(1), 70);
    EXPECT_EQ(rig.state.level, 70);
    // 38 is the Beta sum in percent of Alpha1, 1400 x 100 / 3600 = 38.9 with the fraction cut; 50
    // is 140 less the unscaled level 90.
    EXPECT_EQ(rig.state.distraction, 19);  // 38 x 50 / 100
    EXPECT_EQ(historyAt(rig.state.distractionHistory, 1), 19);
    EXPECT_EQ(rig.state.sinking, 6);  // 23 x 50 / 100 = 11, / 1.32 = 8, / 1.2 = 6
    EXPECT_EQ(historyAt(rig.state.sinkingHistory, 1), 6);
    // After a single second the mean and the maximum both equal that second's value.
    EXPECT_EQ(rig.ui.lastText(IDC_DISTRACTION_MEAN), "19/100");
    EXPECT_EQ(rig.ui.lastText(IDC_SINKING_MAX), "6");
    EXPECT_EQ(rig.ui.lastText(IDC_ALPHA1_RATIO), "0.59");
    EXPECT_EQ(rig.ui.lastText(IDC_ALPHA1_POWER), "3600");
    EXPECT_EQ(rig.ui.lastText(IDC_GAMMA2_MAX), "200");
}

// The last argument names the two runs, so a failure shows OneSecond or FourSeconds instead of a
// bare index.
INSTANTIATE_TEST_SUITE_P(BothAveragingModes, LevelTest, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "OneSecond" : "FourSeconds"; });

// Both scales are the formula value less 20 and at least 1; one stops at 200, the other at 100, so
// 121 gives 101 and 100. In the last row a 32-bit subtraction of 20 would overflow, so the lower
// limit must not depend on its result.
TEST(LevelScales, ClampsAtBothEnds) {
    struct Row {
        // Holds __LINE__, so that SCOPED_TRACE leads from a failed expectation to its table row.
        int line;
        std::int32_t formulaValue;
        int level200;
        int level100;
    };
    const Row rows[] = {
        {__LINE__, -10, 1, 1},
        {__LINE__, 20, 1, 1},
        {__LINE__, 21, 1, 1},
        {__LINE__, 22, 2, 2},
        {__LINE__, 90, 70, 70},
        {__LINE__, 120, 100, 100},
        {__LINE__, 121, 101, 100},
        {__LINE__, 219, 199, 100},
        {__LINE__, 220, 200, 100},
        {__LINE__, 5000, 200, 100},
        {__LINE__, std::numeric_limits<std::int32_t>::min(), 1, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.line);
        const ScaledLevel scaled = scaleLevel(row.formulaValue);
        EXPECT_EQ(scaled.level200, row.level200);
        EXPECT_EQ(scaled.level100, row.level100);
    }
}

// A term from the two alpha bytes (23 for 59 and 39) is multiplied by 140 - L, divided by 100 and
// kept within 0 to 100. A Gamma1 byte from 10 up then divides it by 1 + 0.04 x (byte - 9), at most
// 1.4, unless the band's power reaches 70000. The fraction is cut before the damping: 11.5 becomes
// 11, and 11 / 1.04 gives 10, where 11.5 / 1.04 would give 11.
TEST(Sinking, LimitsAndGammaDamping) {
    struct Row {
        int line;
        int alpha1Byte, alpha2Byte, gamma1Byte;
        float gamma1Power;
        int gamma2Byte;
        float gamma2Power;
        std::int32_t L;
        int sinking;
    };
    const Row rows[] = {
        {__LINE__, 59, 39, 0, 0, 0, 0, 90, 11},       // 23 x 50 / 100
        {__LINE__, 59, 39, 9, 100, 0, 0, 90, 11},     // below 10: no damping
        {__LINE__, 59, 39, 10, 100, 0, 0, 90, 10},    // / 1.04
        {__LINE__, 59, 39, 19, 100, 0, 0, 90, 7},     // / 1.4
        {__LINE__, 59, 39, 60, 100, 0, 0, 90, 7},     // the divisor stops at 1.4
        {__LINE__, 59, 39, 14, 70000, 0, 0, 90, 11},  // strong gamma power: no damping
        {__LINE__, 59, 39, 14, 69999, 0, 0, 90, 9},   // / 1.2
        {__LINE__, 59, 39, 17, 300, 14, 200, 90, 6},  // Gamma1 then Gamma2
        {__LINE__, 59, 39, 0, 0, 0, 0, 140, 0},      {__LINE__, 65, 39, 0, 0, 0, 0, 90, 0},
        {__LINE__, 59, 45, 0, 0, 0, 0, 90, 0},       {__LINE__, 59, 44, 0, 0, 0, 0, 90, 1},  // 3 x 50 / 100
        {__LINE__, 0, 0, 0, 0, 0, 0, -10, 100},                                              // 173 x 150 / 100, clamped
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.line);
        EXPECT_EQ(sinkingValue(row.alpha1Byte, row.alpha2Byte, row.gamma1Byte, row.gamma1Power, row.gamma2Byte,
                               row.gamma2Power, row.L),
                  row.sinking);
    }
}

// The Beta sum in percent of Alpha1 is multiplied by 140 - L, divided by 100 and capped at 100. An
// Alpha1 byte of 65 still counts here and 66 gives 0, while sinking is already 0 at 65.
TEST(Distraction, Limits) {
    struct Row {
        int line;
        float alpha1, beta1, beta2;
        int alpha1Byte;
        std::int32_t L;
        int distraction;
    };
    const Row rows[] = {
        {__LINE__, 3600, 700, 700, 59, 90, 19}, {__LINE__, 3600, 700, 700, 65, 90, 19},
        {__LINE__, 3600, 700, 700, 66, 90, 0},  {__LINE__, 3600, 700, 700, 59, 139, 0},  // 38 x 1 / 100
        {__LINE__, 3600, 700, 700, 59, 140, 0}, {__LINE__, 100, 700, 700, 59, 90, 100},  // 1400 x 50 / 100, clamped
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.line);
        EXPECT_EQ(distractionValue(row.alpha1, row.beta1, row.beta2, row.alpha1Byte, row.L), row.distraction);
    }
}

// Four seconds with formula values (Q - 10) of 90.12, 44.44, 123.33 and 41.65.
TEST(LevelFourSeconds, FirstFourSecondsFillTheRingInIndexOrder) {
    struct Second {
        float powers[kBandCount];
        int level4s;
        int level1s;
    };
    // Until four seconds have come, earlier ones stand in for the missing slots, and the mean is
    // always over four: second 3 gives (90.12 + 44.44 + 2 x 123.33) / 4 = 95.3, cut to 95, and
    // second 4 gives 299.54 / 4 = 74.9, cut to 74. With one-second averaging only the newest value
    // counts.
    const Second seconds[] = {
        {{2500, 900, 3600, 1600, 700, 700, 300, 200}, 90, 90},
        {{1000, 1000, 1000, 1000, 1000, 1000, 0, 0}, 67, 44},      // slots A B A B
        {{1000, 1000, 5000, 2000, 500, 500, 100, 100}, 95, 123},   // slots A B C C
        {{3000, 2000, 1500, 1000, 1200, 1300, 100, 100}, 74, 41},  // slots A B C D
    };
    for (const bool oneSecond : {false, true}) {
        // Ring and history carry over from second to second, so each mode needs a rig of its own.
        SessionRig rig;
        rig.state.averaging1s = oneSecond;
        int i = 0;
        for (const Second& second : seconds) {
            SCOPED_TRACE(::testing::Message() << "second " << i + 1 << (oneSecond ? " 1 s" : " 4 s"));
            const float* p = second.powers;
            rig.setPowers(p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7]);
            rig.tick();
            // History entries start at 1, so the count is raised before it serves as the index of
            // the second just ticked.
            ++i;
            const int L = oneSecond ? second.level1s : second.level4s;
            EXPECT_EQ(rig.level200(i), scaleLevel(L).level200);
            EXPECT_EQ(rig.level100(i), scaleLevel(L).level100);
        }
    }
}

// In the gamma-only row the total power is 1000, so the second still gets a level: formula 0, less
// 10, raised to 1. In the last row 116.9 less 10 is cut to 106, and less 20 gives 86.
TEST(LevelZeroDivisors, AlphaOnlyGoesToTheTopAndNothingToTheBottom) {
    struct Row {
        int line;
        float powers[kBandCount];
        int level200;
        int distraction;
    };
    const Row rows[] = {
        // Alpha only: the formula's denominator is 0, its limit the top of the scale.
        {__LINE__, {0, 0, 3000, 1000, 0, 0, 0, 0}, 200, 0},
        // Only gamma power: the six-band sum is 0, ring values are 0, the level is the lowest.
        {__LINE__, {0, 0, 0, 0, 0, 0, 500, 500}, 1, 0},
        // Alpha1 power 0 with Beta present: distraction at its maximum.
        {__LINE__, {2000, 1000, 0, 1000, 1500, 1500, 0, 0}, 1, 100},
        // Alpha1 power 0 and no Beta either: no distraction (Q = 30 / 0.2566 = 116.9).
        {__LINE__, {2000, 1000, 0, 1000, 0, 0, 0, 0}, 86, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.line);
        SessionRig rig;
        const float* p = row.powers;
        rig.setPowers(p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7]);
        rig.tick();
        EXPECT_EQ(rig.level200(1), row.level200);
        EXPECT_EQ(rig.state.distraction, row.distraction);
        EXPECT_GE(rig.state.sinking, 0);
        EXPECT_LE(rig.state.sinking, 100);
        EXPECT_EQ(rig.state.sessionSeconds, 1);
    }
}

TEST(LevelZeroDivisors, PureFunctionsNeverProduceNaN) {
    // A NaN equals nothing, not even itself, so these exact comparisons would also catch one.
    EXPECT_EQ(levelFormula(0, 0, 0, 0, 0, 0), 0.0);
    EXPECT_EQ(levelFormula(0.5F, 0.5F, 0, 0, 0, 0), kLevelFormulaCeiling);
    EXPECT_EQ(distractionValue(0, 10, 10, 0, 90), 100);
    EXPECT_EQ(distractionValue(0, 0, 0, 0, 90), 0);
    // A tiny Alpha1 against huge Beta powers: the ratio does not fit an int and must not overflow.
    EXPECT_EQ(distractionValue(1, 3.0e9F, 3.0e9F, 0, -10), 100);
}

// The good first second supplies the values that the bad second must leave alone. The bad one
// advances the session time but not the sample count, means or history; a NaN added to a running
// sum would spoil every later mean.
TEST(LevelBadPowers, SecondWithNegativeOrNonFinitePowerCountsButComputesNothing) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Row {
        int line;
        Band band;
        float power;
    };
    const Row rows[] = {
        {__LINE__, Band::Beta1, -5.0F}, {__LINE__, Band::Alpha1, nan},     {__LINE__, Band::Gamma2, inf},
        {__LINE__, Band::Delta, -inf},  {__LINE__, Band::Gamma1, 3.0e38F},  // sum overflows to infinity
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.line);
        SessionRig rig;
        rig.setExamplePowers();
        rig.tick();
        // With the first second's texts gone, a missing ratio text below proves that the bad
        // second wrote none.
        rig.ui.clear();
        rig.state.bandPower[idx(row.band)] = row.power;
        // Each 3.0e38 fits a float, whose maximum is about 3.4e38; only the sum of 6.0e38 is
        // infinite, so checking the bands one by one would not catch this row.
        if (row.band == Band::Gamma1) {
            rig.state.bandPower[idx(Band::Gamma2)] = 3.0e38F;
        }
        rig.tick();

        EXPECT_EQ(rig.state.sessionSeconds, 2);
        EXPECT_EQ(rig.state.powerSamples, 1.0);
        EXPECT_EQ(rig.state.totalPower, 0.0F);
        EXPECT_EQ(rig.level100(2), 0);  // no history entry for this second
        EXPECT_EQ(rig.state.meanLevel100, 70);
        EXPECT_EQ(rig.state.bandMeanPower[idx(Band::Alpha1)], 3600);
        EXPECT_FALSE(rig.ui.lastText(IDC_ALPHA1_RATIO).has_value());
        EXPECT_EQ(rig.ui.lastText(IDC_SESSION_TIME), "2");
    }
}

TEST(LevelZeroPower, AllZeroSecondLeavesHistoryAsItWas) {
    SessionRig rig;
    // A planted value other than 0 tells an entry left alone from one overwritten with 0.
    rig.state.level100History[1] = 33;  // from an earlier session
    rig.setPowers(0, 0, 0, 0, 0, 0, 0, 0);
    rig.tick();
    EXPECT_EQ(rig.level100(1), 33);
    EXPECT_EQ(rig.state.sessionSeconds, 1);
    EXPECT_EQ(rig.state.powerSamples, 0.0);
}

}  // namespace
}  // namespace stillpoint::session_test
