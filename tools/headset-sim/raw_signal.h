#pragma once
// Raw EEG-like samples, 512 a second, that match the band powers of each second: every band is a sum of
// sinusoids at whole frequencies inside the band whose combined RMS is kRawPerAmplitude * sqrt(power),
// plus a little white noise, and optionally eye blinks.

#include <array>
#include <cstdint>
#include <span>

#include "random_source.h"
#include "second_values.h"

namespace headsetsim {

inline constexpr int kSamplesPerSecond = 512;
// RMS of a band's raw signal per unit of sqrt(band power).
inline constexpr double kRawPerAmplitude = 0.25;

// Frequency range of each band in whole hertz, Delta to Gamma2.
struct BandRange {
    int lowHz;
    int highHz;
};
inline constexpr std::array<BandRange, kBandCount> kBandRanges = {
    {{1, 3}, {4, 7}, {8, 9}, {10, 12}, {13, 17}, {18, 30}, {31, 40}, {41, 50}}};

class RawSignal {
public:
    // `blinks` adds an eye blink every 3 to 8 seconds (a raw-only effect; the band powers are not changed).
    RawSignal(std::uint64_t seed, bool blinks);

    // The 512 samples of the next second. Amplitudes move smoothly from the previous second's powers to
    // these, and every sinusoid keeps its phase from one second to the next.
    void nextSecond(const BandPowers& powers, std::span<std::int16_t, kSamplesPerSecond> out);

private:
    static constexpr int kComponentsPerBand = 3;
    struct Component {
        double hz = 0;
        double phase = 0;
        int band = 0;
    };

    double nextBlinkSample();

    RandomSource random_;
    bool blinks_;
    std::array<Component, kBandCount * kComponentsPerBand> components_{};
    int componentCount_ = 0;
    std::array<double, kBandCount> previousRms_{};
    bool first_ = true;
    // Samples until the next blink starts, and the blink in progress (position and height).
    long untilBlink_ = 0;
    int blinkPosition_ = -1;
    double blinkHeight_ = 0;
};

}  // namespace headsetsim
