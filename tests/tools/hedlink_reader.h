#pragma once
// Reading what the simulator sends through hedlink, the way the program does: one good packet per
// HL_ReadPackets call, then the values whose status says the packet stored them.

#include <chrono>
#include <optional>
#include <thread>
#include <vector>

#include "hedlink.h"
#include "second_values.h"

namespace headsetsim::tools_test {

struct ReadPacket {
    std::optional<std::int16_t> raw;
    std::optional<SecondValues> values;  // set when the packet carried the once-a-second rows
};

// The contents of the packet that HL_ReadPackets just counted.
inline ReadPacket takePacket(int id) {
    ReadPacket p;
    if (HL_GetValueStatus(id, HL_VAL_RAW)) p.raw = static_cast<std::int16_t>(HL_GetValue(id, HL_VAL_RAW));
    if (HL_GetValueStatus(id, HL_VAL_POOR_SIGNAL)) {
        SecondValues v;
        v.poorSignal = static_cast<std::uint8_t>(HL_GetValue(id, HL_VAL_POOR_SIGNAL));
        v.attention = static_cast<std::uint8_t>(HL_GetValue(id, HL_VAL_ATTENTION));
        v.meditation = static_cast<std::uint8_t>(HL_GetValue(id, HL_VAL_MEDITATION));
        for (int b = 0; b < kBandCount; ++b)
            v.bandPower[b] = static_cast<std::int32_t>(HL_GetValue(id, HL_VAL_DELTA + b));
        p.values = v;
    }
    return p;
}

// Reads packets from a serial connection until `done` returns true for one of them or `limit` passes.
// Returns false on timeout or a read error.
template <typename Done>
bool readSerialUntil(int id, Done done, std::chrono::milliseconds limit = std::chrono::seconds(20)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        const int n = HL_ReadPackets(id, 1);
        if (n == 1) {
            if (done(takePacket(id))) return true;
        } else if (n == -2 || n == 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        } else {
            return false;
        }
    }
    return false;
}

}  // namespace headsetsim::tools_test
