// Arbitrary bytes through the parser twice: byte by byte (pushByte) and in runs (pushBytes), split
// where the first byte says and with the good-packet limit the second byte gives. Both must give the
// same rows, good packets, bytes taken and parser state.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "packet_parser.h"

namespace {

struct Seen {
    std::vector<std::uint8_t> bytes;  // level, code, length and value of every row, one after another
};

void note(std::uint8_t level, std::uint8_t code, std::uint8_t length, const std::uint8_t* value, void* user) {
    auto& seen = static_cast<Seen*>(user)->bytes;
    seen.insert(seen.end(), {level, code, length});
    seen.insert(seen.end(), value, value + length);
}

bool sameState(const hedlink::PacketParser& a, const hedlink::PacketParser& b) {
    return a.state == b.state && a.payloadLength == b.payloadLength && a.receivedCount == b.receivedCount &&
           a.sum == b.sum && std::memcmp(a.payload, b.payload, a.payloadLength) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const std::size_t split = data[0] % (size - 1);
    const int wanted = data[1] % 4 == 0 ? -1 : data[1] % 4;
    data += 2;
    size -= 2;

    Seen singleRows, runRows;
    hedlink::PacketParser single, runs;
    hedlink::resetParser(single, note, &singleRows);
    hedlink::resetParser(runs, note, &runRows);

    int singleGood = 0;
    std::size_t singleTaken = 0;
    while (singleTaken < size && (wanted < 0 || singleGood < wanted)) {
        if (hedlink::pushByte(single, data[singleTaken++]) == hedlink::kPacketGood) ++singleGood;
    }
    int good = 0;
    const std::size_t first = split < size ? split : size;
    std::size_t taken = hedlink::pushBytes(runs, data, first, wanted, good);
    if (taken == first && (wanted < 0 || good < wanted)) {
        taken += hedlink::pushBytes(runs, data + first, size - first, wanted < 0 ? -1 : wanted - good, good);
    }
    if (good != singleGood || taken != singleTaken || runRows.bytes != singleRows.bytes || !sameState(runs, single)) {
        std::abort();
    }
    return 0;
}
