// Framing and row splitting, from one table of byte strings. Each string is fed byte by byte to the
// parser, and replayed through the serial read loop split into two reads at every offset.
#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "connection.h"
#include "packet_parser.h"
#include "packet_reader.h"
#include "pseudo_terminal.h"
#include "test_support.h"

namespace hedlink::link_test {
namespace {

struct RowSeen {
    int level;
    int code;
    Bytes value;
    bool operator==(const RowSeen&) const = default;
};

std::ostream& operator<<(std::ostream& os, const RowSeen& r) {
    os << "{level " << r.level << ", code " << std::hex << r.code << ", value";
    for (auto b : r.value) os << ' ' << static_cast<int>(b);
    return os << std::dec << '}';
}

void recordRow(std::uint8_t level, std::uint8_t code, std::uint8_t length, const std::uint8_t* value, void* user) {
    static_cast<std::vector<RowSeen>*>(user)->push_back({level, code, Bytes(value, value + length)});
}

struct Case {
    int line;
    Bytes bytes;
    std::map<int, int> results;  // byte index -> non-zero pushByte result
    std::vector<RowSeen> rows;
};

Bytes longPayloadPacket() {
    Bytes payload;
    for (int i = 0; i < 169; ++i) payload.push_back(0x7F);  // code 0x7F: its value bytes are 0x7F too
    payload[0] = 0x02;                                      // row 02 7F, then 83 rows 7F 7F, one lone 7F
    return framePacket(payload);
}

const std::vector<Case>& cases() {
    // One row per case, as wide as it needs.
    // clang-format off
    static const std::vector<Case> table = {
        {__LINE__, {0xAA, 0xAA, 0x04, 0x80, 0x02, 0x00, 0x7B, 0x02}, {{7, kPacketGood}}, {{0, 0x80, {0x00, 0x7B}}}},
        {__LINE__, {0xAA, 0xAA, 0x04, 0x80, 0x02, 0x00, 0x7B, 0x03}, {{7, kChecksumMismatch}}, {}},
        {__LINE__, {0xAA, 0xAA, 0xAA, 0x04, 0x80, 0x02, 0x00, 0x7B, 0x02}, {{2, kExtraSync}, {8, kPacketGood}}, {{0, 0x80, {0x00, 0x7B}}}},
        {__LINE__, {0xAA, 0xAA, 0xAA, 0xAA, 0x00, 0xFF}, {{2, kExtraSync}, {3, kExtraSync}, {5, kPacketGood}}, {}},
        {__LINE__, {0xAA, 0xAA, 0xC8, 0x00, 0x00, 0xFF}, {{2, kLengthTooLarge}}, {}},  // after C8, only a new sync frames
        {__LINE__, {0xAA, 0xAA, 0xAB, 0xAA, 0xAA, 0x00, 0xFF}, {{2, kLengthTooLarge}, {6, kPacketGood}}, {}},
        {__LINE__, {0xAA, 0x55, 0xAA, 0xAA, 0x02, 0x02, 0x1A, 0xE3}, {{7, kPacketGood}}, {{0, 0x02, {0x1A}}}},
        {__LINE__, {0xAA, 0xAA, 0x00, 0xFF}, {{3, kPacketGood}}, {}},
        {__LINE__, {0xAA, 0xAA, 0x00, 0x00}, {{3, kChecksumMismatch}}, {}},
        {__LINE__, {0x13, 0xFF, 0xAA, 0x00, 0xAA, 0xAA, 0x02, 0x04, 0x32, 0xC9, 0xAA},
         {{9, kPacketGood}}, {{0, 0x04, {0x32}}}},
        // Extended-code bytes raise the level of every later row of the packet.
        {__LINE__, framePacket({0x02, 0x1A, 0x55, 0x04, 0x32, 0x05, 0x40}), {{10, kPacketGood}},
         {{0, 0x02, {0x1A}}, {1, 0x04, {0x32}}, {1, 0x05, {0x40}}}},
        {__LINE__, framePacket({0x55, 0x55, 0x90, 0x01, 0x09, 0x55}), {{9, kPacketGood}}, {{2, 0x90, {0x09}}}},
        // Rows that reach past the payload are dropped; the rows before them are kept.
        {__LINE__, framePacket({0x02, 0x1A, 0x80}), {{6, kPacketGood}}, {{0, 0x02, {0x1A}}}},
        {__LINE__, framePacket({0x02, 0x1A, 0x83, 0x03, 0x01, 0x02}), {{9, kPacketGood}}, {{0, 0x02, {0x1A}}}},
        {__LINE__, framePacket({0x04, 0x32, 0x05}), {{6, kPacketGood}}, {{0, 0x04, {0x32}}}},
        // A zero-length row at the very end is whole.
        {__LINE__, framePacket({0x02, 0x1A, 0x90, 0x00}), {{7, kPacketGood}}, {{0, 0x02, {0x1A}}, {0, 0x90, {}}}},
        {__LINE__, longPayloadPacket(), {{172, kPacketGood}}, [] {
             std::vector<RowSeen> rows{{0, 0x02, {0x7F}}};
             for (int i = 0; i < 83; ++i) rows.push_back({0, 0x7F, {0x7F}});
             return rows;  // the lone last 0x7F has no value byte: dropped
         }()},
        {__LINE__, concat({framePacket({0x02, 0x01}), framePacket({0x02, 0x02})}),
         {{5, kPacketGood}, {11, kPacketGood}}, {{0, 0x02, {0x01}}, {0, 0x02, {0x02}}}},
    };
    // clang-format on
    return table;
}

TEST(PacketParser, EveryByteGivesTheResultOfTheTableAndGoodPacketsYieldTheirRows) {
    for (const Case& c : cases()) {
        SCOPED_TRACE(::testing::Message() << "case at line " << c.line);
        PacketParser parser;
        std::vector<RowSeen> rows;
        resetParser(parser, recordRow, &rows);
        for (std::size_t i = 0; i < c.bytes.size(); ++i) {
            auto expected = c.results.find(static_cast<int>(i));
            EXPECT_EQ(pushByte(parser, c.bytes[i]), expected == c.results.end() ? kByteTaken : expected->second)
                << "byte " << i;
        }
        EXPECT_EQ(rows, c.rows);
    }
}

TEST(PacketParser, AFreshParserResetsOnItsFirstByte) {
    PacketParser parser;  // state 0, as in a connection that was never connected
    EXPECT_EQ(pushByte(parser, 0xAA), kStateInvalid);
    EXPECT_EQ(parser.state, PARSER_WAIT_SYNC1);
    parser.state = 9;
    EXPECT_EQ(pushByte(parser, 0x00), kStateInvalid);
    EXPECT_EQ(parser.state, PARSER_WAIT_SYNC1);
}

TEST(PacketParser, LeftoverBytesOfAnEarlierPacketNeverReachARow) {
    PacketParser parser;
    std::vector<RowSeen> rows;
    resetParser(parser, recordRow, &rows);
    // A long packet fills the buffer; a short one whose row claims more bytes than it carries follows.
    for (auto b : framePacket(Bytes(40, 0x11))) pushByte(parser, b);
    rows.clear();
    int last = 0;
    for (auto b : framePacket({0x80, 0x20, 0x01})) last = pushByte(parser, b);
    EXPECT_EQ(last, 1);
    EXPECT_TRUE(rows.empty());
}

// pushBytes against pushByte: the same rows, good packets and parser state, for every case of the
// table and a long stream of packets and noise, split into two runs at every offset, with and
// without a limit on the good packets.
struct ParserSnapshot {
    std::uint8_t state, payloadLength, receivedCount, sum;
    Bytes payload;
    bool operator==(const ParserSnapshot&) const = default;
};

ParserSnapshot snapshot(const PacketParser& p) {
    return {p.state, p.payloadLength, p.receivedCount, p.sum, Bytes(p.payload, p.payload + p.payloadLength)};
}

Bytes mixedStream() {
    Bytes stream;
    std::uint32_t noise = 7;
    auto next = [&noise] { return noise = noise * 1103515245u + 12345u; };
    for (const Case& c : cases()) stream.insert(stream.end(), c.bytes.begin(), c.bytes.end());
    for (int i = 0; i < 300; ++i) {
        Bytes payload;
        const int length = static_cast<int>(next() >> 24) % 12;
        for (int k = 0; k < length; ++k) payload.push_back(static_cast<std::uint8_t>(next() >> 16));
        Bytes packet = framePacket(payload);
        if (next() % 7 == 0) packet.back() ^= 0x01;              // a bad checksum
        if (next() % 11 == 0) packet.resize(packet.size() / 2);  // cut short
        stream.insert(stream.end(), packet.begin(), packet.end());
        if (next() % 5 == 0) stream.push_back(static_cast<std::uint8_t>(next() >> 8));  // line noise
        if (next() % 9 == 0) stream.push_back(0xAA);
    }
    return stream;
}

TEST(PacketParser, RunsOfBytesGiveTheRowsAndStateOfSingleSteps) {
    std::vector<Bytes> streams;
    for (const Case& c : cases()) streams.push_back(c.bytes);
    streams.push_back(mixedStream());
    for (std::size_t n = 0; n < streams.size(); ++n) {
        const Bytes& stream = streams[n];
        for (int wanted : {-1, 1, 2}) {
            // Byte by byte, stopping after the wanted good packet.
            PacketParser single;
            std::vector<RowSeen> singleRows;
            resetParser(single, recordRow, &singleRows);
            int singleGood = 0;
            std::size_t singleTaken = 0;
            while (singleTaken < stream.size() && (wanted < 0 || singleGood < wanted)) {
                if (pushByte(single, stream[singleTaken++]) == kPacketGood) ++singleGood;
            }
            const std::size_t step = stream.size() > 400 ? 37 : 1;
            for (std::size_t split = 0; split <= stream.size(); split += step) {
                SCOPED_TRACE(::testing::Message() << "stream " << n << ", wanted " << wanted << ", split " << split);
                PacketParser runs;
                std::vector<RowSeen> runRows;
                resetParser(runs, recordRow, &runRows);
                int good = 0;
                std::size_t taken = pushBytes(runs, stream.data(), split, wanted, good);
                if (taken == split && (wanted < 0 || good < wanted)) {
                    taken += pushBytes(runs, stream.data() + split, stream.size() - split,
                                       wanted < 0 ? -1 : wanted - good, good);
                }
                EXPECT_EQ(good, singleGood);
                EXPECT_EQ(taken, singleTaken);
                EXPECT_EQ(runRows, singleRows);
                EXPECT_EQ(snapshot(runs), snapshot(single));
            }
        }
    }
}

// The split replay: through a pseudo-terminal and the serial read loop, in two reads.
class SplitReplay : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(serialOpen(connection.serial, pty.slavePath().c_str()), 0);
        resetParser(connection.parser, recordRow, &rows);
    }
    void TearDown() override { serialClose(connection.serial); }

    PseudoTerminal pty;
    HlConnection connection;
    std::vector<RowSeen> rows;
};

TEST_F(SplitReplay, EveryCaseGivesTheSameRowsWhereverTheStreamIsSplit) {
    for (const Case& c : cases()) {
        for (std::size_t split = 0; split <= c.bytes.size(); ++split) {
            SCOPED_TRACE(::testing::Message() << "case at line " << c.line << ", split at " << split);
            rows.clear();
            resetParser(connection.parser, recordRow, &rows);
            int goodBefore = 0, goodAfter = 0;
            for (auto [index, result] : c.results)
                (index < static_cast<int>(split) ? goodBefore : goodAfter) += result == kPacketGood;

            ASSERT_TRUE(pty.send(Bytes(c.bytes.begin(), c.bytes.begin() + static_cast<long>(split))));
            EXPECT_EQ(readPackets(connection, -1), split == 0 ? kReadNothingWaiting : goodBefore);
            ASSERT_TRUE(pty.send(Bytes(c.bytes.begin() + static_cast<long>(split), c.bytes.end())));
            EXPECT_EQ(readPackets(connection, -1), split == c.bytes.size() ? kReadNothingWaiting : goodAfter);
            EXPECT_EQ(rows, c.rows);
        }
    }
}

}  // namespace
}  // namespace hedlink::link_test
