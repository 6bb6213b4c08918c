#pragma once
// A recorded byte stream played back at the pace of a 57600-baud 8N1 link: 5760 bytes a second.

#include <cstdint>
#include <optional>
#include <vector>

#include "byte_schedule.h"

namespace headsetsim {

inline constexpr double kReplayBytesPerSecond = 57600.0 / 10.0;  // start bit, 8 data bits, stop bit

class ReplaySchedule : public ByteSchedule {
public:
    // `bytes` is not empty. With `loop` the recording starts over after its end; with `stopAfterSeconds`
    // nothing is sent from that time on.
    ReplaySchedule(std::vector<std::uint8_t> bytes, bool loop, std::optional<int> stopAfterSeconds);

    void emitDue(double t, const Sink& sink) override;
    std::optional<double> nextDue() const override;

private:
    std::uint64_t limit() const;  // bytes that will ever be sent (UINT64_MAX when unbounded)

    std::vector<std::uint8_t> bytes_;
    bool loop_;
    std::optional<int> stopAfter_;
    std::uint64_t sent_ = 0;
};

}  // namespace headsetsim
