#pragma once
// Headset packets as they travel on the serial link.
//
// A packet is: 0xAA 0xAA, a payload length (0 to 169), the payload, and a checksum byte that is the one's
// complement of the low eight bits of the payload's byte sum. The payload is a run of rows. A row with a
// code below 0x80 carries one value byte; a row with a code of 0x80 or above carries its value length in
// the byte after the code.

#include <cstdint>
#include <span>
#include <vector>

#include "second_values.h"

namespace headsetsim {

inline constexpr std::uint8_t kSyncByte = 0xAA;
inline constexpr std::size_t kMaxPayload = 169;

inline constexpr std::uint8_t kRowPoorSignal = 0x02;
inline constexpr std::uint8_t kRowAttention = 0x04;
inline constexpr std::uint8_t kRowMeditation = 0x05;
inline constexpr std::uint8_t kRowRawSample = 0x80;   // two bytes, big-endian signed
inline constexpr std::uint8_t kRowBandPowers = 0x83;  // eight three-byte big-endian values, Delta first

// Collects rows and frames them into one packet.
class PacketBuilder {
public:
    // A row with a code below 0x80 and its one value byte.
    PacketBuilder& byteRow(std::uint8_t code, std::uint8_t value);
    // A row with a code of 0x80 or above and its value bytes (at most 167, so that the row fits a payload).
    PacketBuilder& longRow(std::uint8_t code, std::span<const std::uint8_t> value);

    std::size_t payloadSize() const { return payload_.size(); }

    // Appends the framed packet to `out` and empties the builder. The rows must fit in 169 payload bytes.
    void appendTo(std::vector<std::uint8_t>& out);

private:
    std::vector<std::uint8_t> payload_;
};

std::uint8_t checksumOf(std::span<const std::uint8_t> payload);

// One raw sample: AA AA 04 80 02 hi lo checksum.
void appendRawSamplePacket(std::vector<std::uint8_t>& out, std::int16_t sample);

// The once-a-second packet: poor signal (0x02), the eight band powers (0x83), attention (0x04) and
// meditation (0x05), in this order.
void appendSecondPacket(std::vector<std::uint8_t>& out, const SecondValues& values);

}  // namespace headsetsim
