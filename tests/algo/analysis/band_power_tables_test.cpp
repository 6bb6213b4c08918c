/*
 * Pins down the constant tables behind the band-power analysis: the five-digit rounding, the
 * band-pass taps, the segment window, the power scale and the transform factors. Stored values are
 * compared with exact equality, since a change in the last digit would alter the analysis; only
 * the filter's frequency response, computed here from the taps, is given tolerances.
 */
#include "analysis/band_power_tables.h"

#include <cmath>
#include <complex>
#include <numbers>

#include <gtest/gtest.h>

namespace qmx::analysis_test {
using namespace qmx::analysis;

namespace {

const BandPowerTables& tables() { return bandPowerTables(); }

TEST(RoundToFiveDigits, KeepsFiveSignificantDigitsAtAnyScale) {
    struct Row {
        int line;
        double in;
        double out;
    };
    // Digits count from the first nonzero one, so 123456.7 becomes 123460 and 0.9999949 becomes
    // 0.99999, not 1. Zero has no such digit and must come back unchanged.
    const Row rows[] = {
        {__LINE__, 0.08002770, 0.080028},
        {__LINE__, 6.123233995736766e-17, 6.1232e-17},
        {__LINE__, -7.68912e-06, -7.6891e-06},
        {__LINE__, 123456.7, 123460.0},
        {__LINE__, 0.9999949, 0.99999},
        {__LINE__, 1.0, 1.0},
        {__LINE__, 0.0, 0.0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.line);
        EXPECT_EQ(roundToFiveDigits(r.in), r.out);
        EXPECT_EQ(roundToFiveDigitsFloat(r.in), static_cast<float>(r.out));
    }
}

TEST(BandPassTable, MatchesItsCheckValuesAndIsSymmetric) {
    const auto& h = tables().bandPass;
    EXPECT_EQ(h[0], -7.689e-06f);
    EXPECT_EQ(h[1], 1.0689e-05f);
    EXPECT_EQ(h[2], 4.3728e-06f);
    EXPECT_EQ(h[3], -2.5683e-05f);
    EXPECT_EQ(h[300], 0.16027f);
    // Symmetric taps delay all frequencies equally, which lets one fixed shift realign the
    // filtered signal. The middle tap, 300, is compared with itself.
    for (int n = 0; n < kFilterTaps; ++n) {
        ASSERT_EQ(h[n], h[kFilterTaps - 1 - n]) << n;
    }
}

// Evaluates the filter's response at one frequency by summing the taps times a rotating unit
// vector. A magnitude of 1 gives 0 dB, one half about -6 dB.
double gainDb(double hz) {
    std::complex<double> response{};
    const auto& h = tables().bandPass;
    for (int n = 0; n < kFilterTaps; ++n) {
        response += static_cast<double>(h[n]) * std::polar(1.0, -2.0 * std::numbers::pi * hz * n / kSampleRate);
    }
    return 20.0 * std::log10(std::abs(response));
}

TEST(BandPassTable, PassesFourToFortyFiveHertz) {
    struct Row {
        int line;
        double hz;
        double db;
        double tolerance;
    };
    const Row rows[] = {
        {__LINE__, 24.5, 0.0, 0.01}, {__LINE__, 10.0, 0.0, 0.05},  {__LINE__, 4.0, -6.0, 0.1},
        {__LINE__, 45.0, -6.0, 0.1}, {__LINE__, 5.0, -0.4, 0.05},  {__LINE__, 44.0, -0.4, 0.05},
        {__LINE__, 3.0, -27.0, 0.5}, {__LINE__, 46.0, -27.0, 0.5},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.line);
        EXPECT_NEAR(gainDb(r.hz), r.db, r.tolerance);
    }
    // Far outside the band only an upper bound is checked: below -40 dB, less than a hundredth of
    // the amplitude remains.
    EXPECT_LT(gainDb(1.0), -40.0);
    EXPECT_LT(gainDb(60.0), -40.0);
}

TEST(SegmentWindow, MatchesItsCheckValuesAndIsSymmetric) {
    const auto& w = tables().segmentWindow;
    EXPECT_EQ(w[0], 0.08f);
    EXPECT_EQ(w[1], 0.080028f);
    EXPECT_EQ(w[283], 0.99999f);
    EXPECT_EQ(w[284], 0.99999f);
    for (int n = 0; n < kSegmentLength; ++n) {
        ASSERT_EQ(w[n], w[kSegmentLength - 1 - n]) << n;
    }
}

// Exact equality makes this sensitive to each window value and to the precision of the sum; the
// window energy it implies is about 225.33.
TEST(PowerScale, IsTwoThousandFortyEightTimesTheWindowEnergy) { EXPECT_EQ(tables().powerScale, 461480.34375f); }

TEST(TransformFactors, AreRoundedTurnsPerStage) {
    const auto& re = tables().factors.re;
    const auto& im = tables().factors.im;
    EXPECT_EQ(re[0], 1.0f);  // stage 1
    EXPECT_EQ(im[0], 0.0f);
    // A quarter turn keeps the rounded cosine of pi/2 rather than 0, in every stage that has one.
    for (int n = 2; n < kTransformSize; n *= 2) {
        SCOPED_TRACE(n);
        EXPECT_EQ(re[n - 1 + n / 2], 6.1232e-17f);
        EXPECT_EQ(im[n - 1 + n / 2], -1.0f);
    }
    // Stage 1024, j = 1: one step of the 2048-point turn.
    EXPECT_EQ(re[1023 + 1], roundToFiveDigitsFloat(std::cos(std::numbers::pi / 1024)));
    EXPECT_EQ(im[1023 + 1], roundToFiveDigitsFloat(-std::sin(std::numbers::pi / 1024)));
    // The cosine, about 0.9999953, rounds up to 1 at five digits, while the sine keeps its small
    // value, so this factor is slightly longer than a unit vector.
    EXPECT_EQ(re[1023 + 1], 1.0f);
    EXPECT_EQ(im[1023 + 1], -0.003068f);
}

}  // namespace
}  // namespace qmx::analysis_test
