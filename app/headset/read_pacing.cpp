/*
 * Derives the reader's delays from a smoothed packet period and a batch limit.
 */
#include "read_pacing.h"

#include <algorithm>

namespace stillpoint {

void ReadPacing::valuesArrived(Clock::time_point at) {
    if (last_) {
        const Clock::duration interval = at - *last_;
        if (interval >= kMinPeriod && interval <= kMaxPeriod) {
            // From 1000 ms, an interval of 1200 ms gives (3000 + 1200) / 4 = 1050 ms.
            period_ = (3 * period_ + interval) / 4;
        }
    }
    last_ = at;
}

void ReadPacing::batchRead(Clock::duration paused, int packets) {
    // For example, 256 packets in 100 ms give 100 * 128 / 256 = 50 ms.
    const Clock::duration fill = packets > 0 ? paused * kBatchPackets / packets : kBatch;
    longestBatch_ = std::clamp(fill, kShortestBatch, kBatch);
}

ReadPacing::Clock::duration ReadPacing::allowedDelay(Clock::time_point now) const {
    const Clock::duration step = std::min(kStep, longestBatch_);
    if (!last_) {
        return step;
    }
    const Clock::time_point readyFrom = *last_ + period_ - kGuard;
    if (now + step >= readyFrom) {
        return step;
    }
    return std::min(longestBatch_, readyFrom - now);
}

}  // namespace stillpoint
