// The band-power analysis as it was before its transforms were vectorised throughout (baseline).
#pragma once

#include <array>
#include <cstdint>

#include "analysis/band_power_analysis.h"

namespace qmx::analysis::previous {

// Holds its scratch buffers so that an analysis allocates nothing. Not for concurrent use.
class PreviousBandPowerAnalysis {
public:
    PreviousBandPowerAnalysis() noexcept;

    // window: kWindowLength samples.
    BandValues analyse(const std::int16_t* window) noexcept;

private:
    void removeMeanAndClip(const std::int16_t* window) noexcept;
    void filter() noexcept;
    void accumulateSegmentPair(int firstSegment) noexcept;
    BandValues bandMeans() const noexcept;

    alignas(64) std::array<float, kFftSize> re_{};
    alignas(64) std::array<float, kFftSize> im_{};
    alignas(64) std::array<float, kWindowLength> signal_{};  // clipped, then filtered
    std::array<float, kBandEdges.back()> power_{};           // Welch sum per bin
};

}  // namespace qmx::analysis::previous
