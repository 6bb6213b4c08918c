/*
 * Serialises raw samples and per-second values into framed packets appended to a caller's byte
 * buffer. Rows are gathered in a PacketBuilder first, because the length byte precedes the payload
 * and the checksum covers it. The two append functions at the end choose the rows and their order.
 */
#include "packet_encoder.h"

#include <cassert>

namespace headsetsim {

// The sum wraps at 256 on purpose. For the payload 80 02 00 01 it is 0x83, and the complement sent
// is 0x7C.
std::uint8_t checksumOf(std::span<const std::uint8_t> payload) {
    std::uint8_t sum = 0;
    for (std::uint8_t b : payload) sum = static_cast<std::uint8_t>(sum + b);
    return static_cast<std::uint8_t>(~sum);
}

PacketBuilder& PacketBuilder::byteRow(std::uint8_t code, std::uint8_t value) {
    assert(code < 0x80);
    payload_.push_back(code);
    payload_.push_back(value);
    return *this;
}

PacketBuilder& PacketBuilder::longRow(std::uint8_t code, std::span<const std::uint8_t> value) {
    // The two bytes taken off the limit are the row's code and length. The asserts disappear in
    // builds with NDEBUG, so callers must keep to the limits themselves.
    assert(code >= 0x80 && value.size() <= kMaxPayload - 2);
    payload_.push_back(code);
    payload_.push_back(static_cast<std::uint8_t>(value.size()));
    payload_.insert(payload_.end(), value.begin(), value.end());
    return *this;
}

void PacketBuilder::appendTo(std::vector<std::uint8_t>& out) {
    assert(payload_.size() <= kMaxPayload);
    out.push_back(kSyncByte);
    out.push_back(kSyncByte);
    out.push_back(static_cast<std::uint8_t>(payload_.size()));
    out.insert(out.end(), payload_.begin(), payload_.end());
    out.push_back(checksumOf(payload_));
    // Clearing lets the same builder start another packet.
    payload_.clear();
}

void appendRawSamplePacket(std::vector<std::uint8_t>& out, std::int16_t sample) {
    const auto bits = static_cast<std::uint16_t>(sample);
    // Shifting the unsigned copy gives the high byte first: -2 is 0xFFFE and goes out as FF FE.
    const std::uint8_t value[2] = {static_cast<std::uint8_t>(bits >> 8), static_cast<std::uint8_t>(bits & 0xFF)};
    PacketBuilder().longRow(kRowRawSample, value).appendTo(out);
}

void appendSecondPacket(std::vector<std::uint8_t>& out, const SecondValues& values) {
    std::uint8_t powers[3 * kBandCount];
    for (int b = 0; b < kBandCount; ++b) {
        // Two's complement in 24 bits: negative values wrap, values up to 0xFFFFFF go out unchanged.
        const auto bits = static_cast<std::uint32_t>(values.bandPower[b]) & 0xFFFFFFu;
        powers[3 * b] = static_cast<std::uint8_t>(bits >> 16);
        powers[3 * b + 1] = static_cast<std::uint8_t>(bits >> 8);
        powers[3 * b + 2] = static_cast<std::uint8_t>(bits);
    }
    PacketBuilder()
        .byteRow(kRowPoorSignal, values.poorSignal)
        .longRow(kRowBandPowers, powers)
        .byteRow(kRowAttention, values.attention)
        .byteRow(kRowMeditation, values.meditation)
        .appendTo(out);
}

}  // namespace headsetsim
