// Fixed tables of the band-power analysis, built once from their formulas.
//
// Every table value is rounded to five significant decimal digits, as the analysis has always used
// them; the rounding is part of the numbers the analysis reports.
#pragma once

#include <array>
#include <cstddef>

#include "analysis/fft2048.h"

namespace qmx::analysis {

inline constexpr int kSampleRate = 512;  // samples per second the tables are designed for
inline constexpr int kFilterTaps = 601;  // band-pass 4-45 Hz, delay 300 samples
inline constexpr int kFilterDelay = 300;
inline constexpr int kSegmentLength = 568;  // Welch segment, Hamming-windowed
inline constexpr int kSegmentCount = 8;
inline constexpr int kSegmentStep = 284;         // half-overlapping segments
inline constexpr int kTransformSize = kFftSize;  // bins of 0.25 Hz
inline constexpr int kBandCount = 5;
// Band b holds the bins k with kBandEdges[b] <= k < kBandEdges[b + 1].
inline constexpr std::array<int, kBandCount + 1> kBandEdges{12, 17, 33, 53, 121, 181};
// Value at which a clipped sample (deviation above 120 from the window mean) is dropped.
inline constexpr float kClipLevel = 120.0f;

struct BandPowerTables {
    std::array<float, kFilterTaps> bandPass{};          // h[0..600], symmetric
    std::array<float, kSegmentLength> segmentWindow{};  // Hamming over 568 points
    float powerScale = 0.0f;                            // 2048 * sum of the squared window values
    // The periodogram's transform factors, each rounded to five digits: the factor of a quarter turn
    // keeps 6.1232e-17 as its real component.
    TransformFactors factors;
};

// The tables, built on first use (thread-safe) and constant afterwards.
const BandPowerTables& bandPowerTables() noexcept;

// x rounded to five significant decimal digits (correctly rounded, independent of the locale).
double roundToFiveDigits(double x) noexcept;
// The same decimal value as the nearest float.
float roundToFiveDigitsFloat(double x) noexcept;

}  // namespace qmx::analysis
