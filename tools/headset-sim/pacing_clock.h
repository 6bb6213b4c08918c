#pragma once
// Maps the simulated session's timeline (seconds since the stream started) onto the monotonic clock,
// `speed` times faster than real time. Everything is scheduled against absolute times, so late wake-ups
// never add up to drift.

#include <chrono>

namespace headsetsim {

class PacingClock {
public:
    using Clock = std::chrono::steady_clock;

    // The timeline starts at 0 now.
    explicit PacingClock(double speed) : speed_(speed), start_(Clock::now()) {}

    // Timeline seconds elapsed.
    double now() const { return std::chrono::duration<double>(Clock::now() - start_).count() * speed_; }

    // The monotonic time at which the timeline reaches `seconds`.
    Clock::time_point at(double seconds) const {
        return start_ + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds / speed_));
    }

    double speed() const { return speed_; }

private:
    double speed_;
    Clock::time_point start_;
};

}  // namespace headsetsim
