// Arbitrary bytes through the parser and the row decoder of one connection, with the data log on.
// The first byte picks how often the status flags are cleared, as reads do between calls.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "connection.h"
#include "packet_parser.h"
#include "row_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static std::FILE* sink = std::fopen("/dev/null", "w");
    static hedlink::HlConnection connection;
    if (size == 0) return 0;

    connection.dataLog = sink;
    hedlink::resetParser(connection.parser, hedlink::decodeRow, &connection);
    const unsigned clearEvery = data[0] | 1u;
    for (std::size_t i = 1; i < size; ++i) {
        if (i % clearEvery == 0) hedlink::clearAllStatus(connection);
        int result = hedlink::pushByte(connection.parser, data[i]);
        if (result < -5 || result > 1) std::abort();
        if (connection.parser.state < hedlink::PARSER_WAIT_SYNC1 || connection.parser.state > hedlink::PARSER_CHECKSUM)
            std::abort();
        if (connection.parser.payloadLength > hedlink::kMaxPayloadLength) std::abort();
    }
    for (const auto& flag : connection.status) {
        if (flag.load() > 1) std::abort();
    }
    return 0;
}
