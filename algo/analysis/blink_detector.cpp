/*
 * Turns a stream of samples into blink strengths by following a swing through one of two mirrored
 * state chains, high first or low first. detect() stores each accepted sample before the state's
 * handler runs, because the handlers treat it as position 511 and shift the event's marks to
 * match. The settle handlers pass a finished event to evaluate(), which measures it on the stored
 * history and returns the detector to Idle whether or not it passes.
 */
#include "analysis/blink_detector.h"

#include <algorithm>
#include <cmath>

namespace qmx::analysis {

// position must lie in 0 to 511. With origin_ at 500, position 20 reads slot 520 % 512 = 8.
std::int16_t BlinkDetector::at(int position) const noexcept {
    return ring_[static_cast<std::size_t>((origin_ + position) % kHistory)];
}

void BlinkDetector::add(std::int16_t sample) noexcept {
    // The oldest sample's slot becomes the newest position.
    ring_[static_cast<std::size_t>(origin_)] = sample;
    // Moving the origin renumbers the whole history without copying: the sample just written
    // becomes 511 and the older ones drop by one.
    origin_ = (origin_ + 1) % kHistory;
    seen_ = std::min(seen_ + 1, kHistory);
}

void BlinkDetector::begin(State state) noexcept {
    p0_ = kNewest;
    e1_ = e2_ = end_ = -1;
    state_ = state;
}

int BlinkDetector::detect(std::int32_t tag, std::int16_t sample) noexcept {
    // Skipped samples stay out of the ring and seen_ keeps its count, so detection need not gather
    // 512 new samples afterwards.
    if (tag > kHighestTag) {
        state_ = State::Idle;
        p0_ = e1_ = e2_ = end_ = -1;
        return 0;
    }
    add(sample);
    if (seen_ < kHistory) {
        return 0;
    }
    const int s = sample;
    const int previous = at(kNewest - 1);
    switch (state_) {
        case State::Idle:
            if (s > kHighLevel) {
                peak_ = sample;
                begin(State::Rise);
            } else if (s < kLowLevel) {
                trough_ = sample;
                begin(State::Fall);
            }
            return 0;
        case State::Rise: return rise(s, previous);
        case State::RiseTrough: return riseTrough(s, previous);
        case State::RiseSettle: return riseSettle(s);
        case State::Fall: return fall(s, previous);
        case State::FallPeak: return fallPeak(s, previous);
        case State::FallSettle: return fallSettle(s);
    }
    return 0;
}

// An expired event still moves on when its low excursion begins on this very sample.
int BlinkDetector::rise(int s, int previous) noexcept {
    if (kNewest - p0_ > kLongestEvent) {
        state_ = State::Idle;
    }
    --p0_;
    // The mark is renewed whenever the signal leaves the high range, so the gap tested below runs
    // from the latest high sample, not the first.
    if (s <= kHighLevel && previous > kHighLevel) {
        e1_ = kNewest - 1;
    } else {
        --e1_;
    }
    peak_ = static_cast<std::int16_t>(std::max<int>(peak_, s));
    if (s < kLowLevel) {
        trough_ = static_cast<std::int16_t>(s);
        // A last high at 467 gives a gap of 44 and the event goes on; at 466 the gap is 45 and the
        // event is dropped.
        state_ = kNewest - e1_ < kLargestGap ? State::RiseTrough : State::Idle;
    }
    return 0;
}

int BlinkDetector::riseTrough(int s, int previous) noexcept {
    --p0_;
    --e1_;
    if (s >= kLowLevel && previous < kLowLevel) {
        e2_ = kNewest - 1;
        state_ = State::RiseSettle;
    } else {
        --e2_;
    }
    trough_ = static_cast<std::int16_t>(std::min<int>(trough_, s));
    // Comes after the transition test, so on expiry 511 replaces a mark just set. RiseSettle then
    // counts its settle time from here even if the signal is still low.
    if (kNewest - p0_ > kLongestEvent) {
        e2_ = kNewest;
        state_ = State::RiseSettle;
    }
    return 0;
}

int BlinkDetector::riseSettle(int s) noexcept {
    --p0_;
    --e1_;
    // A renewed low reopens the trough; riseTrough() sets e2_ afresh when the signal leaves it
    // again.
    if (s < kLowLevel) {
        state_ = State::RiseTrough;
    } else {
        --e2_;
    }
    // With e2_ at 510 on entry to this state, 25 further samples bring it to 485, and 511 - 485 =
    // 26 is the first gap above the limit. A sample above 33 closes the event sooner.
    if (kNewest - e2_ > kSettleTime || s > kSettleLevel) {
        end_ = kNewest;
        return evaluate(true);
    }
    return 0;
}

// An expired event ends at once.
int BlinkDetector::fall(int s, int previous) noexcept {
    if (kNewest - p0_ > kLongestEvent) {
        state_ = State::Idle;
        return 0;
    }
    --p0_;
    if (s >= kLowLevel && previous < kLowLevel) {
        e1_ = kNewest - 1;
    } else {
        --e1_;
    }
    trough_ = static_cast<std::int16_t>(std::min<int>(trough_, s));
    if (s > kHighLevel) {
        peak_ = static_cast<std::int16_t>(s);
        state_ = kNewest - e1_ < kLargestGap ? State::FallPeak : State::Idle;
    }
    return 0;
}

int BlinkDetector::fallPeak(int s, int previous) noexcept {
    --p0_;
    --e1_;
    if (s <= kHighLevel && previous > kHighLevel) {
        e2_ = kNewest - 1;
        state_ = State::FallSettle;
    } else {
        --e2_;
    }
    peak_ = static_cast<std::int16_t>(std::max<int>(peak_, s));
    if (kNewest - p0_ > kLongestEvent) {
        e2_ = kNewest;
        state_ = State::FallSettle;
    }
    return 0;
}

int BlinkDetector::fallSettle(int s) noexcept {
    --p0_;
    --e1_;
    if (s > kHighLevel) {
        state_ = State::FallPeak;
    } else {
        --e2_;
    }
    // Mirrors riseSettle(): after a closing high excursion, it is a sample below 33 that ends the
    // event early.
    if (kNewest - e2_ > kSettleTime || s < kSettleLevel) {
        end_ = kNewest;
        return evaluate(false);
    }
    return 0;
}

int BlinkDetector::evaluate(bool positiveFirst) noexcept {
    // Set first, so that every rejection below also leaves the detector ready for a new event.
    state_ = State::Idle;

    // The event starts at the first sample at or before p0 on the near side of the settle level;
    // the search never reads below position 0 (an event stuck long enough may have outlived its start).
    int start = p0_ - (kStartSearch - 1);
    for (int i = 0; i < kStartSearch; ++i) {
        const int position = p0_ - i;
        if (position < 0) {
            start = 0;
            break;
        }
        const int v = at(position);
        if (positiveFirst ? v < kSettleLevel : v > kSettleLevel) {
            start = position;
            break;
        }
    }

    const auto amplitude = static_cast<std::int16_t>(peak_ - trough_);
    if (amplitude < kSmallestAmplitude) {
        return 0;
    }
    float sum = 0.0f;
    for (int position = start; position <= end_; ++position) {
        sum += static_cast<float>(at(position));
    }
    const float mean = sum / static_cast<float>(end_ - start + 1);
    if (std::fabs(mean) > kLargestMean) {
        return 0;
    }
    // The difference counts steps, so the shortest accepted event, 50, covers 51 samples.
    if (end_ - start < kShortestEvent) {
        return 0;
    }
    // A sample that jumps past 230 can close an event in riseSettle(); this test then turns it
    // down, as its end lies outside the levels.
    for (const int position : {start, end_}) {
        const int v = at(position);
        if (v > kHighLevel || v < kLowLevel) {
            return 0;
        }
    }
    // A peak of 400 and a trough of -300 give 700 >> 4 = 43; the smallest accepted amplitude, 500,
    // gives 31.
    return amplitude >> 4;
}

}  // namespace qmx::analysis
