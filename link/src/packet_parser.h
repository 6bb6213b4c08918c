// Packet framing: bytes in one at a time, checked payloads out as data rows through a callback.
//
// Wire format: 0xAA 0xAA, payload length L (0..169), L payload bytes, checksum (the one's
// complement of the low 8 bits of the payload sum). A payload is a run of rows: zero or more 0x55
// extended-code bytes, a code, a length byte when the code is 0x80 or above (else one value byte),
// and the value bytes.
#pragma once

#include <cstddef>
#include <cstdint>

namespace hedlink {

enum ParserState : std::uint8_t {
    PARSER_WAIT_SYNC1 = 1,   // waiting for the first 0xAA
    PARSER_WAIT_SYNC2 = 2,   // waiting for the second 0xAA
    PARSER_WAIT_LENGTH = 3,  // waiting for the payload length
    PARSER_PAYLOAD = 4,      // storing payload bytes
    PARSER_CHECKSUM = 5,     // waiting for the checksum byte
};

// Called once per row of a good packet: extended-code level, code, value length, the first value
// byte inside the parser's payload buffer, and the parser's user pointer.
using RowHandler = void (*)(std::uint8_t level, std::uint8_t code, std::uint8_t valueLength, const std::uint8_t* value,
                            void* user);

inline constexpr int kMaxPayloadLength = 169;

struct PacketParser {
    std::uint8_t state = 0;  // 0 until the first reset: none of the states
    std::uint8_t payloadLength = 0;
    std::uint8_t receivedCount = 0;
    std::uint8_t payload[256] = {};
    std::uint8_t sum = 0;
    RowHandler rowHandler = nullptr;
    void* user = nullptr;
};

// Results of pushByte.
inline constexpr int kPacketGood = 1;         // this byte completed a good packet; its rows are handled
inline constexpr int kByteTaken = 0;          // nothing completed
inline constexpr int kChecksumMismatch = -2;  // the packet was dropped
inline constexpr int kLengthTooLarge = -3;    // length byte above 170: back to waiting for sync
inline constexpr int kExtraSync = -4;         // a third 0xAA where the length was expected
inline constexpr int kStateInvalid = -5;      // the state was none of 1..5: reset

// Back to waiting for sync with the given handler. Buffer, counts and sum are left as they are;
// each new packet starts them again.
void resetParser(PacketParser& parser, RowHandler handler, void* user);

// One step of the framing state machine.
int pushByte(PacketParser& parser, std::uint8_t byte);

// The bytes [data, data + size) through pushByte one after another, stopping right after the byte
// that completes the `wanted`-th good packet (wanted < 0: no limit). Answers how many bytes were
// taken and adds the good packets among them to `good`. Same results, rows and parser state as the
// byte-wise steps; a whole packet found at a sync while waiting for one is taken in one go, and
// bytes between packets are skipped to the next 0xAA.
std::size_t pushBytes(PacketParser& parser, const std::uint8_t* data, std::size_t size, int wanted, int& good);

// Cuts the received payload into rows and hands each to the row handler.
//
// A row whose bytes would reach past the received payload (its length byte or its value bytes lie
// beyond the payload's end) is dropped: it is not handed on, and splitting ends there. The buffer
// beyond the payload holds bytes of earlier packets that belong to no row of this one. Because such
// a row is always the payload's last, every row that is handed on lies wholly inside the payload.
void splitRows(PacketParser& parser);

}  // namespace hedlink
