// When the packet reader may leave arrived bytes unread for a while.
//
// The headset sends its values once a second (poor signal, attention, meditation, band powers) and,
// in between, raw samples about every 2 ms, which the program does not use. Looking at every raw
// sample the moment it arrives would wake the reader some 500 times a second. Instead, while
// packets stream in, the reader reads them in batches (every kBatch) and is ready for each packet
// the moment it arrives only from kGuard before the next once-a-second packet is due until it has
// come. The due time follows the packets actually seen (a smoothed interval between them, kept
// within kMinPeriod to kMaxPeriod, one second until known). A values packet that comes much
// earlier than due waits at most kBatch; before the first one, and whenever one is overdue, every
// packet is read at once.
//
// Plain logic on time points, no clock or thread of its own. Reader thread only.
#pragma once

#include <chrono>
#include <optional>

namespace stillpoint {

class ReadPacing {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr Clock::duration kBatch = std::chrono::milliseconds(25);
    static constexpr Clock::duration kGuard = std::chrono::milliseconds(100);
    static constexpr Clock::duration kNominalPeriod = std::chrono::seconds(1);
    static constexpr Clock::duration kMinPeriod = std::chrono::milliseconds(500);
    static constexpr Clock::duration kMaxPeriod = std::chrono::seconds(2);

    // A packet with the once-a-second values was handed over at `at`.
    void valuesArrived(Clock::time_point at);
    // How long bytes arriving from `now` on may wait before the reader reads them; zero: at once.
    Clock::duration allowedDelay(Clock::time_point now) const;

    Clock::duration period() const { return period_; }

private:
    std::optional<Clock::time_point> last_;
    Clock::duration period_ = kNominalPeriod;
};

}  // namespace stillpoint
