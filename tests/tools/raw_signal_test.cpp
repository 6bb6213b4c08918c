// The raw samples carry the band powers of their second, continue smoothly, and show blinks when asked.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <numbers>
#include <numeric>

#include "raw_signal.h"

namespace headsetsim::tools_test {
namespace {

using Second = std::array<std::int16_t, kSamplesPerSecond>;

// Energy of each band's whole frequencies over one second (a plain DFT: 512 samples give 1 Hz bins).
std::array<double, kBandCount> bandEnergy(const Second& s) {
    std::array<double, kBandCount> energy{};
    for (int b = 0; b < kBandCount; ++b)
        for (int hz = kBandRanges[b].lowHz; hz <= kBandRanges[b].highHz; ++hz) {
            std::complex<double> bin;
            for (int n = 0; n < kSamplesPerSecond; ++n)
                bin += double(s[n]) * std::polar(1.0, -2.0 * std::numbers::pi * hz * n / kSamplesPerSecond);
            energy[b] += std::norm(bin);
        }
    return energy;
}

TEST(RawSignalTest, BandEnergiesFollowTheBandPowers) {
    const BandPowers profiles[] = {
        {160000, 90000, 48000, 39000, 32000, 20000, 10000, 6400},    // calm
        {490000, 250000, 25600, 8100, 4900, 2500, 1225, 625},        // drowsy
        {10000, 10000, 640000, 10000, 10000, 10000, 10000, 250000},  // alpha and mains
    };
    for (const BandPowers& powers : profiles) {
        RawSignal raw(3, false);
        Second s;
        raw.nextSecond(powers, s);  // a second at steady powers, so amplitudes do not ramp
        raw.nextSecond(powers, s);
        const auto energy = bandEnergy(s);
        const double measured = std::accumulate(energy.begin(), energy.end(), 0.0);
        const double asked = std::accumulate(powers.begin(), powers.end(), 0.0);
        for (int b = 0; b < kBandCount; ++b) {
            SCOPED_TRACE(b);
            const double share = powers[b] / asked;
            EXPECT_NEAR(energy[b] / measured, share, 0.1 * share + 0.005);
        }
    }
}

TEST(RawSignalTest, RmsMatchesTheScaleAndSecondsJoinSmoothly) {
    const BandPowers powers = {160000, 90000, 48000, 39000, 32000, 20000, 10000, 6400};
    RawSignal raw(9, false);
    Second first, second;
    raw.nextSecond(powers, first);
    raw.nextSecond(powers, second);
    double sum = 0;
    int largestStep = 0;
    for (int n = 0; n < kSamplesPerSecond; ++n) {
        sum += double(second[n]) * second[n];
        if (n > 0) largestStep = std::max(largestStep, std::abs(second[n] - second[n - 1]));
    }
    const double total = std::accumulate(powers.begin(), powers.end(), 0.0);
    EXPECT_NEAR(std::sqrt(sum / kSamplesPerSecond), kRawPerAmplitude * std::sqrt(total),
                0.15 * kRawPerAmplitude * std::sqrt(total));
    // No jump where one second ends and the next begins.
    EXPECT_LE(std::abs(second[0] - first[kSamplesPerSecond - 1]), largestStep * 1.5);
}

TEST(RawSignalTest, BlinksOnlyWhenAsked) {
    const BandPowers quiet = {4000, 2500, 2000, 1600, 900, 600, 300, 200};  // raw RMS about 28
    for (bool blinks : {false, true}) {
        RawSignal raw(4, blinks);
        int blinkSeconds = 0;
        for (int second = 0; second < 20; ++second) {
            Second s;
            raw.nextSecond(quiet, s);
            if (*std::max_element(s.begin(), s.end()) > 300) ++blinkSeconds;
        }
        if (blinks) {
            EXPECT_GE(blinkSeconds, 2);  // one every 3 to 8 seconds
            EXPECT_LE(blinkSeconds, 10);
        } else {
            EXPECT_EQ(blinkSeconds, 0);
        }
    }
}

TEST(RawSignalTest, HugePowersStayInRangeAndNegativePowersAreSilent) {
    RawSignal raw(1, false);
    Second s;
    const std::int32_t m = kBandPowerMax;
    raw.nextSecond({m, m, m, m, m, m, m, m}, s);  // loud, and still within 16 bits
    EXPECT_GT(*std::max_element(s.begin(), s.end()), 5000);
    raw.nextSecond({kBandPowerMin, -1, 0, 0, 0, 0, 0, 0}, s);
    raw.nextSecond({kBandPowerMin, -1, 0, 0, 0, 0, 0, 0}, s);
    for (std::int16_t x : s) EXPECT_LT(std::abs(x), 30);  // only the noise floor
}

}  // namespace
}  // namespace headsetsim::tools_test
