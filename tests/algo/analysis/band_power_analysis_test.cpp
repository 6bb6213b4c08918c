/*
 * Checks the fast band-power analysis in three ways: against the slow reference computation within
 * a small tolerance, against itself across kernel sets and repeated runs with exact equality, and
 * against effects that follow from the signal, such as a sine, an offset, clipping or silence. The
 * helper analyse shares one object among the tests that call it; the kernel and repeat tests build
 * their own so that they control which kernels and which earlier windows an object has seen.
 */
#include "analysis/band_power_analysis.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cmath>
#include <limits>
#include <numeric>

#include <gtest/gtest.h>

#include "band_power_reference.h"
#include "test_signals.h"

namespace qmx::analysis_test {
using namespace qmx::analysis;

namespace {

using signals::Samples;

constexpr std::size_t kWindow = kWindowLength;
constexpr float kAgreementDb = 0.001f;

BandValues analyse(const Samples& window) {
    // Built on the first call and reused afterwards, so these tests also depend on a result not
    // being affected by the windows analysed before it.
    static BandPowerAnalysis analysis;
    return analysis.analyse(window.data());
}

TEST(BandPowerAnalysis, AgreesWithTheDirectComputation) {
    struct Row {
        int line;
        Samples window;
    };
    // The rows cover plain, clipped, offset and partly silent windows. With 2560 samples, an
    // offset of 30000 sums to about 76,800,000, past 2^24 = 16,777,216, where a float no longer
    // holds every integer; an offset of -1200 reaches only about -3,072,000.
    const Row rows[] = {
        {__LINE__, signals::noise(kWindow, 100.0, 1)},
        {__LINE__, signals::noise(kWindow, 300.0, 2)},  // most samples clipped
        {__LINE__, signals::eegLike(kWindow, 3)},
        {__LINE__, signals::eegLike(kWindow, 4)},
        {__LINE__, signals::sine(kWindow, 10.0, 50.0)},
        {__LINE__, signals::sine(kWindow, 10.0, 200.0)},
        {__LINE__, signals::sine(kWindow, 6.5, 90.0, -1200.0)},
        {__LINE__, signals::concat({signals::noise(kWindow / 2, 40.0, 5), Samples(kWindow / 2, 0)})},
        {__LINE__, signals::concat({Samples(1000, 0), signals::eegLike(kWindow - 1000, 6)})},
        // Magnitudes adding up to more than 2^24: the mean comes from adding in order.
        {__LINE__, signals::sine(kWindow, 7.0, 80.0, 30000.0)},
        {__LINE__, signals::sine(kWindow, 12.0, 100.0, -9000.0)},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.line);
        const BandValues fast = analyse(r.window);
        const auto direct = reference::bandPower(r.window.data());
        for (int b = 0; b < kBandCount; ++b) {
            EXPECT_NEAR(fast[b], direct[b], kAgreementDb) << "band " << b + 1;
        }
    }
}

TEST(BandPowerAnalysis, EveryKernelSetGivesTheSameNumbers) {
    // The processor picks the widest kernels it runs; every set must report the very same values.
    const FftKernels* sets[4] = {};
    const int count = availableFftKernels(sets, 4);
    ASSERT_GE(count, 1);
    // The baseline comes first in the list, so the first round of the loop compares two separate
    // objects that use the same kernels.
    EXPECT_EQ(sets[0], &baselineFftKernels());
    BandPowerAnalysis baseline(baselineFftKernels());
    for (int k = 0; k < count; ++k) {
        SCOPED_TRACE(sets[k]->name);
        BandPowerAnalysis analysis(*sets[k]);
        for (unsigned seed : {11U, 12U, 13U}) {
            const Samples window = signals::eegLike(kWindow, seed);
            const BandValues expected = baseline.analyse(window.data());
            const BandValues got = analysis.analyse(window.data());
            for (int b = 0; b < kBandCount; ++b) {
                // Compares bit patterns because == on floats would let 0.0 pass for -0.0 and would
                // reject two identical NaNs.
                EXPECT_EQ(std::bit_cast<std::uint32_t>(got[b]), std::bit_cast<std::uint32_t>(expected[b]))
                    << "band " << b + 1;
            }
        }
    }
}

TEST(BandPowerAnalysis, TenHertzSineLandsInBandThree) {
    const BandValues v = analyse(signals::sine(kWindow, 10.0, 50.0));
    for (int b = 0; b < kBandCount; ++b) {
        if (b != 2) {
            // Band three has index 2. A lead of 20 dB means a hundredfold power ratio.
            EXPECT_GT(v[2], v[b] + 20.0f) << "band " << b + 1;
        }
    }
    // Doubling the amplitude adds 6 dB in the band that holds the sine (less a little rounding noise).
    const BandValues louder = analyse(signals::sine(kWindow, 10.0, 100.0));
    // Amplitudes 50 and 100 both stay below the clipping limit of 120, so the whole sine is scaled
    // and the expected step is 20 log10(2), about 6.02 dB.
    EXPECT_NEAR(louder[2] - v[2], 20.0 * std::log10(2.0), 0.05);
}

TEST(BandPowerAnalysis, RemovesTheMean) {
    const Samples centred = signals::eegLike(kWindow, 8);
    Samples shifted = centred;
    for (auto& s : shifted) {
        s = static_cast<std::int16_t>(s + 3000);
    }
    const BandValues a = analyse(centred), b = analyse(shifted);
    for (int k = 0; k < kBandCount; ++k) {
        // A tolerance rather than equality: a larger mean leaves fewer fraction bits in a float,
        // so the deviations can differ slightly between the two windows.
        EXPECT_NEAR(a[k], b[k], kAgreementDb) << "band " << k + 1;
    }
}

// Its samples sum to exactly zero, so the window mean is 0 and clipping is exact to predict.
TEST(BandPowerAnalysis, ClipsDeviationsAboveOneHundredTwenty) {
    const Samples loud = signals::sine(kWindow, 10.0, 200.0);
    ASSERT_EQ(std::accumulate(loud.begin(), loud.end(), 0), 0);
    Samples clipped = loud;
    for (auto& s : clipped) {
        // A deviation beyond the limit becomes 0 and is not held at 120; a sample of exactly 120
        // or -120 stays.
        if (std::abs(s) > 120) {
            s = 0;
        }
    }
    const BandValues fromLoud = analyse(loud), fromClipped = analyse(clipped);
    EXPECT_EQ(fromLoud, fromClipped);
    // What is left of the sine carries far less than an unclipped amplitude of 200 would.
    const BandValues quiet = analyse(signals::sine(kWindow, 10.0, 50.0));
    // Amplitude 200 is four times 50, which unclipped would add 20 log10(4), about 12.04 dB. The
    // clipped sine must stay at least 3 dB under that, so less than about 9.04 dB above the quiet
    // one.
    EXPECT_LT(fromLoud[2], quiet[2] + 20.0f * std::log10(4.0f) - 3.0f);
}

TEST(BandPowerAnalysis, SilentWindowGivesNegativeInfinity) {
    // A constant window has its own level as mean: -900 sums to -2,304,000, exact in a float, and
    // divides back to -900. All deviations are then 0, and the logarithm of zero power is minus
    // infinity.
    for (const std::int16_t level : {0, 7, -900}) {
        SCOPED_TRACE(level);
        const BandValues v = analyse(Samples(kWindow, level));
        for (const float band : v) {
            EXPECT_EQ(band, -std::numeric_limits<float>::infinity());
        }
    }
}

TEST(BandPowerAnalysis, RepeatedAnalysesOfOneWindowAreIdentical) {
    const Samples w = signals::eegLike(kWindow, 9);
    BandPowerAnalysis analysis;
    const BandValues first = analysis.analyse(w.data());
    // A different window in between would bring out any state that the object carries from one
    // analysis into the next.
    analysis.analyse(signals::noise(kWindow, 100.0, 10).data());
    EXPECT_EQ(analysis.analyse(w.data()), first);
}

}  // namespace
}  // namespace qmx::analysis_test
