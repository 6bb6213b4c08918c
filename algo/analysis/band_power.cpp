/*
 * Slides a window over incoming sample blocks, has each full window analysed and lets the block's
 * tag decide what goes out.
 */
#include "analysis/band_power.h"

#include <algorithm>

#include "analysis/block_tags.h"

namespace qmx::analysis {

std::optional<BandValues> BandPower::push(std::span<const std::int16_t> samples, std::int32_t tag) noexcept {
    if (samples.size() > static_cast<std::size_t>(kWindowLength)) {
        return std::nullopt;
    }
    const int count = static_cast<int>(samples.size());
    if (fill_ + count < kWindowLength) {
        std::copy(samples.begin(), samples.end(), window_.begin() + fill_);
        fill_ += count;
        return std::nullopt;
    }
    // Takes just what the window still lacks: at fill 2048, the first 512 samples.
    std::copy_n(samples.begin(), kWindowLength - fill_, window_.begin() + fill_);
    BandValues values = analysis_.analyse(window_.data());
    // Source and destination overlap; std::copy allows this because the destination begins before
    // the source.
    std::copy(window_.begin() + kBlockLength, window_.end(), window_.begin());
    fill_ = kWindowLength - kBlockLength;

    if (tag == kCleanTag) {
        lastGood_ = values;
    } else if (isPoorSignal(tag)) {
        values = lastGood_;
    }
    if (tag == kReplayTag) {
        return std::nullopt;
    }
    return values;
}

void BandPower::reset() noexcept { fill_ = 0; }

}  // namespace qmx::analysis
