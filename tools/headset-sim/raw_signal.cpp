/*
 * Builds the raw samples one second at a time. The constructor fixes the frequencies and starting
 * phases; each nextSecond call turns band powers into sinusoid amplitudes, adds noise and blink
 * samples, and rounds the sum to 16 bits. Phases, the last RMS values and the blink state carry
 * over between calls, so the seconds must be asked for in order.
 */
#include "raw_signal.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace headsetsim {
namespace {

constexpr double kTwoPi = 2.0 * std::numbers::pi;
// A blink: a rounded rise and fall of 200 ms, then a shallow undershoot of 150 ms.
constexpr int kBlinkRiseSamples = 102;
constexpr int kBlinkUndershootSamples = 77;

// A band power may be negative; it counts as silence here, since its square root would be NaN.
double rmsOf(std::int32_t power) { return power > 0 ? kRawPerAmplitude * std::sqrt(double(power)) : 0.0; }

}  // namespace

RawSignal::RawSignal(std::uint64_t seed, bool blinks) : random_(seed), blinks_(blinks) {
    for (int b = 0; b < kBandCount; ++b) {
        // Up to three distinct whole frequencies of the band, picked at random.
        const BandRange range = kBandRanges[b];
        // The widest band, 18 to 30 Hz, gives 13 choices, so 16 slots are enough. The band of 8
        // and 9 Hz has only two, and gets two components.
        std::array<int, 16> choices{};
        int count = 0;
        for (int hz = range.lowHz; hz <= range.highHz; ++hz) choices[count++] = hz;
        const int take = std::min(count, kComponentsPerBand);
        for (int i = 0; i < take; ++i) {
            const int pick = i + static_cast<int>(random_.uniform() * (count - i));
            std::swap(choices[i], choices[pick]);
            components_[componentCount_++] = {double(choices[i]), random_.uniform(0.0, kTwoPi), b};
        }
    }
    untilBlink_ = static_cast<long>(random_.uniform(1.0, 4.0) * kSamplesPerSecond);
}

double RawSignal::nextBlinkSample() {
    if (!blinks_) return 0.0;
    if (blinkPosition_ < 0) {
        // The countdown stands still while a blink runs, so the 3 to 8 seconds drawn below count
        // from the end of this blink.
        if (--untilBlink_ > 0) return 0.0;
        blinkPosition_ = 0;
        blinkHeight_ = random_.uniform(350.0, 700.0);
        untilBlink_ = static_cast<long>(random_.uniform(3.0, 8.0) * kSamplesPerSecond);
    }
    const int p = blinkPosition_++;
    double value = 0.0;
    if (p < kBlinkRiseSamples) {
        value = blinkHeight_ * std::sin(std::numbers::pi * p / kBlinkRiseSamples);
    } else if (p < kBlinkRiseSamples + kBlinkUndershootSamples) {
        value = -0.25 * blinkHeight_ * std::sin(std::numbers::pi * (p - kBlinkRiseSamples) / kBlinkUndershootSamples);
    } else {
        blinkPosition_ = -1;
    }
    return value;
}

void RawSignal::nextSecond(const BandPowers& powers, std::span<std::int16_t, kSamplesPerSecond> out) {
    std::array<double, kBandCount> rms{};
    double total = 0;
    for (int b = 0; b < kBandCount; ++b) {
        rms[b] = rmsOf(powers[b]);
        total += rms[b] * rms[b];
    }
    // The first second has no predecessor to move from, so its amplitudes stay constant.
    if (first_) {
        previousRms_ = rms;
        first_ = false;
    }
    std::array<int, kBandCount> perBand{};
    for (int c = 0; c < componentCount_; ++c) ++perBand[components_[c].band];
    // A sinusoid of amplitude A has RMS A / sqrt(2); n of them at distinct frequencies add in power.
    std::array<double, kBandCount> fromAmplitude{}, toAmplitude{};
    for (int b = 0; b < kBandCount; ++b) {
        // A power of 40000 gives an RMS of 0.25 * 200 = 50; three components then get about 40.8
        // each.
        fromAmplitude[b] = previousRms_[b] * std::sqrt(2.0 / perBand[b]);
        toAmplitude[b] = rms[b] * std::sqrt(2.0 / perBand[b]);
    }
    const double noise = 0.05 * std::sqrt(total) + 3.0;

    for (int s = 0; s < kSamplesPerSecond; ++s) {
        const double weight = double(s) / kSamplesPerSecond;
        double value = noise * random_.normal() + nextBlinkSample();
        for (int c = 0; c < componentCount_; ++c) {
            Component& k = components_[c];
            const double amplitude = fromAmplitude[k.band] + (toAmplitude[k.band] - fromAmplitude[k.band]) * weight;
            value += amplitude * std::sin(k.phase);
            // Wrapping keeps the phase small, so it loses no precision in a long session.
            k.phase = std::fmod(k.phase + kTwoPi * k.hz / kSamplesPerSecond, kTwoPi);
        }
        out[s] = static_cast<std::int16_t>(std::clamp(std::round(value), -32768.0, 32767.0));
    }
    previousRms_ = rms;
}

}  // namespace headsetsim
