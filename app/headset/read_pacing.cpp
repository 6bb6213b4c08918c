#include "read_pacing.h"

#include <algorithm>

namespace stillpoint {

void ReadPacing::valuesArrived(Clock::time_point at) {
    if (last_) {
        const Clock::duration interval = at - *last_;
        if (interval >= kMinPeriod && interval <= kMaxPeriod) {
            period_ = (3 * period_ + interval) / 4;
        }
    }
    last_ = at;
}

ReadPacing::Clock::duration ReadPacing::allowedDelay(Clock::time_point now) const {
    if (!last_) {
        return kStep;
    }
    const Clock::time_point readyFrom = *last_ + period_ - kGuard;
    if (now + kStep >= readyFrom) {
        return kStep;
    }
    return std::min(kBatch, readyFrom - now);
}

}  // namespace stillpoint
