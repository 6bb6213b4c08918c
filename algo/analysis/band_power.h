// Band power over the latest five seconds of raw samples, one result per block once the window is full.
//
// push() appends a block to the 2560-sample window. When the window fills, it is analysed, the
// oldest 512 samples are dropped (fill back to 2048) and a result may be due:
//   - tag 0: the values are reported and become the last good result;
//   - a poor tag (25, or 29 and above except 53): the last good result is reported instead (all zero
//     when there has been none), although the block still enters the window;
//   - kReplayTag: nothing is reported; the block only refills the window;
//   - any other tag: the values are reported as computed.
// With 512-sample blocks the fifth block gives the first result. reset() empties the window and keeps
// the last good result.
//
// Not thread-safe: the caller serialises push() and reset().
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include "analysis/band_power_analysis.h"

namespace qmx::analysis {

class BandPower {
public:
    static constexpr int kBlockLength = 512;

    // The values to report for this block, if any. A block longer than the window changes nothing;
    // the part of a block beyond the point where the window fills is dropped.
    std::optional<BandValues> push(std::span<const std::int16_t> samples, std::int32_t tag) noexcept;

    void reset() noexcept;

    int fill() const noexcept { return fill_; }
    const BandValues& lastGood() const noexcept { return lastGood_; }

private:
    BandPowerAnalysis analysis_;
    std::array<std::int16_t, kWindowLength> window_{};
    int fill_ = 0;
    BandValues lastGood_{};
};

}  // namespace qmx::analysis
