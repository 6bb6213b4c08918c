/*
 * Finds packets in a byte stream, checks them and cuts their payloads into rows for a callback. A
 * table of step functions, indexed by the parser's state, handles single bytes; pushBytes adds a
 * shortcut for packets that lie whole in its input and falls back to the steps for the rest. Both
 * paths fill the same parser fields and end in splitRows, so a packet may begin in one call and
 * finish in another. Row handlers run inside these calls, before the next byte is looked at.
 */
#include "packet_parser.h"

#include <cstring>

namespace hedlink {
namespace {

constexpr std::uint8_t kSync = 0xAA;
constexpr std::uint8_t kExtendedCode = 0x55;
constexpr std::uint8_t kFirstCodeWithLength = 0x80;

using Step = int (*)(PacketParser&, std::uint8_t);

int stepInvalid(PacketParser& p, std::uint8_t) {
    // The byte that meets an invalid state is used up by the reset, even if it is 0xAA.
    p.state = PARSER_WAIT_SYNC1;
    return kStateInvalid;
}

int stepWaitSync1(PacketParser& p, std::uint8_t b) {
    if (b == kSync) p.state = PARSER_WAIT_SYNC2;
    return kByteTaken;
}

int stepWaitSync2(PacketParser& p, std::uint8_t b) {
    p.state = b == kSync ? PARSER_WAIT_LENGTH : PARSER_WAIT_SYNC1;
    return kByteTaken;
}

int stepWaitLength(PacketParser& p, std::uint8_t b) {
    // Tested before the limit because 0xAA is 170 and would count as too large. Keeping the state
    // lets AA AA AA 04 still start a packet with four payload bytes.
    if (b == kSync) return kExtraSync;  // stays waiting for the length
    if (b > kMaxPayloadLength) {
        p.state = PARSER_WAIT_SYNC1;
        return kLengthTooLarge;
    }
    p.payloadLength = b;
    p.receivedCount = 0;
    p.sum = 0;
    // An empty payload must skip stepPayload, which stores its byte before comparing counts. Its
    // sum stays 0, so the checksum expected is 0xFF.
    p.state = b == 0 ? PARSER_CHECKSUM : PARSER_PAYLOAD;
    return kByteTaken;
}

int stepPayload(PacketParser& p, std::uint8_t b) {
    p.payload[p.receivedCount] = b;  // receivedCount < payloadLength <= 169
    ++p.receivedCount;
    p.sum = static_cast<std::uint8_t>(p.sum + b);
    if (p.receivedCount >= p.payloadLength) p.state = PARSER_CHECKSUM;
    return kByteTaken;
}

int stepChecksum(PacketParser& p, std::uint8_t b) {
    p.state = PARSER_WAIT_SYNC1;
    // The complement is computed as an int, so the cast is needed to compare bytes: sum 0x05 gives
    // -6, which becomes 0xFA.
    if (b != static_cast<std::uint8_t>(~p.sum)) return kChecksumMismatch;
    splitRows(p);
    return kPacketGood;
}

// Indexed by state; index 0 (the state of a fresh connection) resets.
constexpr Step kSteps[] = {stepInvalid, stepWaitSync1, stepWaitSync2, stepWaitLength, stepPayload, stepChecksum};

}  // namespace

void resetParser(PacketParser& parser, RowHandler handler, void* user) {
    parser.state = PARSER_WAIT_SYNC1;
    parser.rowHandler = handler;
    parser.user = user;
}

int pushByte(PacketParser& parser, std::uint8_t byte) {
    Step step = parser.state <= PARSER_CHECKSUM ? kSteps[parser.state] : stepInvalid;
    return step(parser, byte);
}

std::size_t pushBytes(PacketParser& parser, const std::uint8_t* data, std::size_t size, int wanted, int& good) {
    std::size_t i = 0;
    while (i < size) {
        if (parser.state == PARSER_WAIT_SYNC1) {
            // Nothing but a sync byte changes this state; packets normally follow each other directly.
            if (data[i] != kSync) {
                const void* sync = std::memchr(data + i, kSync, size - i);
                if (sync == nullptr) return size;
                i = static_cast<std::size_t>(static_cast<const std::uint8_t*>(sync) - data);
            }
            // A whole packet: sync, sync, length (never 0xAA when at most 169), payload, checksum.
            if (size - i >= 4 && data[i + 1] == kSync && data[i + 2] <= kMaxPayloadLength &&
                size - i >= static_cast<std::size_t>(data[i + 2]) + 4) {
                const std::uint8_t length = data[i + 2];
                const std::uint8_t* payload = data + i + 3;
                std::uint8_t sum = 0;
                for (int k = 0; k < length; ++k) sum = static_cast<std::uint8_t>(sum + payload[k]);
                std::memcpy(parser.payload, payload, length);
                parser.payloadLength = length;
                parser.receivedCount = length;
                parser.sum = sum;
                // The 4 covers two sync bytes, the length and the checksum. Moving on before the
                // check consumes a bad packet too, and makes data[i - 1] the checksum byte.
                i += static_cast<std::size_t>(length) + 4;
                if (data[i - 1] == static_cast<std::uint8_t>(~sum)) {
                    splitRows(parser);
                    ++good;
                    // A negative limit starts below zero and counts further down, so it does not
                    // stop the loop here.
                    if (--wanted == 0) return i;
                }
                continue;
            }
        }
        if (pushByte(parser, data[i++]) == kPacketGood) {
            ++good;
            if (--wanted == 0) return i;
        }
    }
    return i;
}

void splitRows(PacketParser& parser) {
    const int length = parser.payloadLength;
    const std::uint8_t* buffer = parser.payload;
    int position = 0;
    int level = 0;  // extended-code bytes met so far in this payload; never reset between rows
    while (position < length) {
        while (position < length && buffer[position] == kExtendedCode) {
            ++position;
            ++level;
        }
        if (position >= length) return;
        const std::uint8_t code = buffer[position++];
        int valueLength = 1;
        if (code >= kFirstCodeWithLength) {
            if (position >= length) return;  // the length byte is missing: drop the row
            // The length may be 0; the handler is then still called, with no value bytes to read.
            valueLength = buffer[position++];
        }
        // Payload 04 32 80 02 0F hands on code 0x04 with value 0x32; code 0x80 then needs bytes 4
        // and 5 of a five-byte payload (4 + 2 > 5), so it is dropped.
        if (position + valueLength > length) return;  // the value reaches past the payload: drop the row
        if (parser.rowHandler != nullptr) {
            parser.rowHandler(static_cast<std::uint8_t>(level), code, static_cast<std::uint8_t>(valueLength),
                              buffer + position, parser.user);
        }
        position += valueLength;
    }
}

}  // namespace hedlink
