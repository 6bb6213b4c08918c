// Band power of one five-second window: the mean spectral power in decibels of five EEG bands.
//
// Steps: mean removal with clipping of deviations above 120, the 601-tap band-pass (4-45 Hz),
// Welch's averaged periodogram over eight half-overlapping Hamming segments of 568 samples, each
// zero-padded to 2048 points, and per band the mean of 10*log10 of the scaled bin powers.
// The filter runs as a fast convolution (transforms with exact factors) and the segments go through
// the periodogram's five-digit-factor transform two at a time; the transforms run on the widest
// vectors the processor has (fft2048.h), and every kernel set gives the same numbers. The numbers
// agree with the direct single-precision computation to within 0.001 dB per band.
// A window whose filtered samples are all zero gives negative infinity in every band.
#pragma once

#include <array>
#include <cstdint>

#include "analysis/band_power_tables.h"
#include "analysis/fft2048.h"

namespace qmx::analysis {

inline constexpr int kWindowLength = 2560;  // five seconds
using BandValues = std::array<float, kBandCount>;

// Holds its scratch buffers so that an analysis allocates nothing. Not for concurrent use.
class BandPowerAnalysis {
public:
    // The transforms run with `kernels` (every set gives the same numbers; the widest by default).
    explicit BandPowerAnalysis(const FftKernels& kernels = fftKernels()) noexcept;

    // window: kWindowLength samples.
    BandValues analyse(const std::int16_t* window) noexcept;

private:
    void removeMeanAndClip(const std::int16_t* window) noexcept;
    void filter() noexcept;
    void accumulateSegmentPair(int firstSegment) noexcept;
    BandValues bandMeans() const noexcept;

    const FftKernels* kernels_;
    alignas(64) std::array<float, kFftSize> re_{};
    alignas(64) std::array<float, kFftSize> im_{};
    alignas(64) std::array<float, kWindowLength> signal_{};  // clipped, then filtered
    std::array<float, kBandEdges.back()> power_{};           // Welch sum per bin
};

}  // namespace qmx::analysis
