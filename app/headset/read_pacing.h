// When the packet reader may leave arrived bytes unread for a while.
//
// The headset sends its values once a second (poor signal, attention, meditation, band powers) and,
// in between, raw samples about every 2 ms, which the program does not use. Every wake-up of the
// reader costs far more than the bytes it reads, so it reads in batches: while packets stream in,
// every kBatch (a quarter second of raw samples is about 1 KB, well within a terminal's 4 KB input
// buffer), and from kGuard before the next once-a-second packet is due until it has come, every
// kStep, so that packet waits at most kStep. The due time follows the packets actually seen (a
// smoothed interval between them, kept within kMinPeriod to kMaxPeriod, one second until known).
// Before the first values packet, and whenever one is overdue, the reader reads every kStep too.
// A batch never lets more than about kBatchPackets packets gather: a faster stream (a simulated
// headset played faster than real time) shortens the batches, down to kShortestBatch, and the steps
// with them.
//
// Plain logic on time points, no clock or thread of its own. Reader thread only.
#pragma once

#include <chrono>
#include <optional>

namespace stillpoint {

class ReadPacing {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr Clock::duration kBatch = std::chrono::milliseconds(250);
    static constexpr Clock::duration kGuard = std::chrono::milliseconds(100);
    static constexpr Clock::duration kStep = std::chrono::milliseconds(10);
    static constexpr int kBatchPackets = 128;  // a quarter second of the headset's raw samples
    static constexpr Clock::duration kShortestBatch = std::chrono::milliseconds(1);
    static constexpr Clock::duration kNominalPeriod = std::chrono::seconds(1);
    static constexpr Clock::duration kMinPeriod = std::chrono::milliseconds(500);
    static constexpr Clock::duration kMaxPeriod = std::chrono::seconds(2);

    // A packet with the once-a-second values was handed over at `at`.
    void valuesArrived(Clock::time_point at);
    // After a pause of `paused`, `packets` packets had gathered.
    void batchRead(Clock::duration paused, int packets);
    // How long bytes arriving from `now` on may wait before the reader reads them.
    Clock::duration allowedDelay(Clock::time_point now) const;

    Clock::duration period() const { return period_; }
    Clock::duration longestBatch() const { return longestBatch_; }

private:
    std::optional<Clock::time_point> last_;
    Clock::duration period_ = kNominalPeriod;
    Clock::duration longestBatch_ = kBatch;
};

}  // namespace stillpoint
