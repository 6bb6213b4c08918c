#pragma once
// A stream of bytes laid out on the session's timeline (seconds from the start of the stream).

#include <cstdint>
#include <functional>
#include <optional>
#include <span>

namespace headsetsim {

class ByteSchedule {
public:
    // Receives the due bytes, one packet (or one chunk of a recording) per call.
    using Sink = std::function<void(std::span<const std::uint8_t>)>;

    virtual ~ByteSchedule() = default;

    // Hands everything due at or before timeline time `t` to `sink`, in order.
    virtual void emitDue(double t, const Sink& sink) = 0;

    // The timeline time of the next bytes, or nothing once the stream has ended for good.
    virtual std::optional<double> nextDue() const = 0;
};

}  // namespace headsetsim
