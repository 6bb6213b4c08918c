// The records taken from the state record after the real per-second analysis: the journal's
// values must be those the window showed, and its relative amplitudes must give back the chart's
// history bytes exactly (the journal window redraws the chart from them).
#include <random>

#include <gtest/gtest.h>

#include "journal_capture.h"
#include "numeric_conversions.h"
#include "session_fakes.h"

namespace stillpoint::journal_test {
using namespace stillpoint::journal;

namespace {

using journal::kBandCount;
using session_test::SessionRig;

TEST(JournalCapture, TheWorkedExampleSecondIsKeptAsTheWindowShowedIt) {
    SessionRig rig;
    rig.setExamplePowers();
    rig.state.poorSignalValue = 26;
    rig.tick();
    const SecondValues v = captureSecond(rig.state, true);
    EXPECT_EQ(v.sampleIndex, 1);
    EXPECT_TRUE(v.hasLevel);
    EXPECT_EQ(v.level100, 70);
    EXPECT_EQ(v.level200, 70);
    EXPECT_EQ(v.distraction, 19);
    EXPECT_EQ(v.sinking, 6);
    EXPECT_EQ(v.poorSignal, 26);
    const std::array<float, kBandCount> powers = {2500, 900, 3600, 1600, 700, 700, 300, 200};
    EXPECT_EQ(v.bandPower, powers);
    // Each byte is 100 times the square root of the band's share of the total power, here 10500:
    // 2500 gives sqrt(0.238) = 0.488, so 49, and 200 gives sqrt(0.019) = 0.138, so 14.
    const int bytes[kBandCount] = {49, 29, 59, 39, 26, 26, 17, 14};
    for (std::size_t b = 0; b < kBandCount; ++b) EXPECT_EQ(roundToInt(100.0F * v.bandRatio[b]), bytes[b]) << b;
}

// The history holds whole numbers, so a ratio kept too coarsely could round to a neighbouring one;
// 500 random seconds look for such a case. The expected values come from the rig's own history, so
// none depends on what the generator draws.
TEST(JournalCapture, RelativeAmplitudesGiveBackTheHistoryBytesOfEverySecond) {
    SessionRig rig;
    std::mt19937 random(11);
    std::uniform_real_distribution<float> power(0.0F, 60000.0F);
    for (int second = 1; second <= 500; ++second) {
        rig.setPowers(std::floor(power(random)), std::floor(power(random)), std::floor(power(random)),
                      std::floor(power(random)), std::floor(power(random)), std::floor(power(random)),
                      std::floor(power(random)), std::floor(power(random)));
        rig.tick();
        const SecondValues v = captureSecond(rig.state, true);
        // Each tick adds one sample, counted from 1, so second is also the index into the
        // histories read below.
        ASSERT_EQ(v.sampleIndex, second);
        ASSERT_EQ(v.level100, historyAt(rig.state.level100History, second));
        ASSERT_EQ(v.level200, historyAt(rig.state.level200History, second));
        for (std::size_t b = 0; b < kBandCount; ++b) {
            ASSERT_EQ(roundToInt(100.0F * v.bandRatio[b]), historyAt(rig.state.bandHistory[b], second))
                << "second " << second << " band " << b;
        }
    }
}

// The example second runs first, so that its level of 70 is there to be carried over by mistake.
// With a total power of 0 there are no shares to work out; the ratios must come out as 0, and a
// NaN would fail the comparison. hasLevel tells this 0 from a measured level of 0.
TEST(JournalCapture, ASecondWithoutBandPowerHasNoLevel) {
    SessionRig rig;
    rig.setExamplePowers();
    rig.tick();
    rig.setPowers(0, 0, 0, 0, 0, 0, 0, 0);
    rig.tick();
    const SecondValues v = captureSecond(rig.state, false);
    EXPECT_EQ(v.sampleIndex, 2);
    EXPECT_FALSE(v.hasLevel);
    EXPECT_EQ(v.level100, 0);
    for (float r : v.bandRatio) EXPECT_EQ(r, 0.0F);
}

TEST(JournalCapture, TheEndValuesAreThoseOfTheStatisticsPanel) {
    SessionRig rig;
    rig.setExamplePowers();
    // With 130 equal seconds a mean equals the value of one second, and the counters below are
    // either 130 or 0: level 70 reaches 60 and 70 throughout and 80 not once.
    rig.ticks(130);
    // The ampersand in the advice must come back unchanged, not escaped.
    const SessionEnd e = captureEnd(rig.state, EndReason::Timer, "Good meditation.", "Advice & more");
    EXPECT_EQ(e.reason, EndReason::Timer);
    EXPECT_EQ(e.sessionSeconds, 130);
    EXPECT_EQ(e.sessionClock, rig.state.sessionClock.load());
    EXPECT_EQ(e.meanLevel100, 70);
    EXPECT_EQ(e.meanLevel200, 70);
    EXPECT_EQ(e.maxLevel100, rig.state.maxLevel100.load());
    EXPECT_EQ(e.meditationSeconds, 130);  // 70 is above the default threshold of 55
    EXPECT_EQ(e.maxSolid60, 130);
    EXPECT_EQ(e.mst70, 130);
    EXPECT_EQ(e.mst80, 0);
    EXPECT_EQ(e.meanDistraction, 19);
    EXPECT_EQ(e.meanSinking, 6);
    EXPECT_EQ(e.bandMeanPower[2], 3600);
    EXPECT_EQ(e.bandMaxPower[0], 2500);
    EXPECT_FLOAT_EQ(e.bandMeanRatio[2], rig.state.bandMeanRatio[2].load());
    EXPECT_EQ(e.status, "Good meditation.");
    EXPECT_EQ(e.advice, "Advice & more");
}

}  // namespace
}  // namespace stillpoint::journal_test
