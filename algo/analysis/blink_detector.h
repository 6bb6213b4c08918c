// Eye-blink detector on raw forehead EEG, one sample at a time.
//
// A blink is a large biphasic swing: a high excursion (above 230) followed within 45 samples by a low
// one (below -200), or the reverse, that settles back. The detector keeps the latest 512 samples and
// runs a seven-state machine over them; an event that passes its tests (amplitude at least 500,
// 50 samples or more long, mean within +-200, both ends between -200 and 230) yields a strength of
// amplitude / 16. Detection starts with the 512th sample taken in; samples of blocks tagged 51 or
// above are skipped and abort any event in progress.
//
// Positions name history samples: 511 is the newest, 510 the one before, and so on; the event's
// marks move down by one with every new sample. The history is a ring with a moving origin.
//
// Not thread-safe: one thread feeds it.
#pragma once

#include <array>
#include <cstdint>

namespace qmx::analysis {

class BlinkDetector {
public:
    enum class State : std::uint8_t {
        Idle = 0,        // no event
        Rise = 1,        // a high excursion began; waiting for a low one
        RiseTrough = 2,  // low excursion after a high one
        RiseSettle = 3,  // low excursion over; waiting to evaluate
        Fall = 4,        // a low excursion began; waiting for a high one
        FallPeak = 5,    // high excursion after a low one
        FallSettle = 6,  // high excursion over; waiting to evaluate
    };

    static constexpr int kHistory = 512;
    static constexpr int kNewest = kHistory - 1;
    static constexpr int kHighLevel = 230;
    static constexpr int kLowLevel = -200;
    static constexpr int kSettleLevel = 33;
    static constexpr int kLongestEvent = 120;
    static constexpr int kLargestGap = 45;
    static constexpr int kSettleTime = 25;
    static constexpr int kStartSearch = 25;
    static constexpr int kSmallestAmplitude = 500;
    static constexpr int kShortestEvent = 50;
    static constexpr float kLargestMean = 200.0f;
    static constexpr std::int32_t kHighestTag = 50;

    // The strength of a blink that ends at this sample, else 0.
    int detect(std::int32_t tag, std::int16_t sample) noexcept;

    State state() const noexcept { return state_; }

private:
    std::int16_t at(int position) const noexcept;
    void add(std::int16_t sample) noexcept;
    void begin(State state) noexcept;
    int evaluate(bool positiveFirst) noexcept;

    int rise(int s, int previous) noexcept;
    int riseTrough(int s, int previous) noexcept;
    int riseSettle(int s) noexcept;
    int fall(int s, int previous) noexcept;
    int fallPeak(int s, int previous) noexcept;
    int fallSettle(int s) noexcept;

    std::array<std::int16_t, kHistory> ring_{};
    int origin_ = 0;  // ring index of position 0
    int seen_ = 0;
    State state_ = State::Idle;
    int p0_ = -1;   // first sample of the event
    int e1_ = -1;   // last sample of the first excursion
    int e2_ = -1;   // last sample of the second excursion (kNewest after a timeout)
    int end_ = -1;  // last sample of the event
    std::int16_t peak_ = 0;
    std::int16_t trough_ = 0;
};

}  // namespace qmx::analysis
