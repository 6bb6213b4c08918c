// Decoding rows into the value table and the data log, from one table of payloads.
#include <gtest/gtest.h>

#include <cstring>
#include <map>

#include "connection.h"
#include "logs.h"
#include "packet_parser.h"
#include "row_decoder.h"
#include "test_support.h"

namespace hedlink::link_test {
namespace {

// Payloads take the whole way through the parser into decodeRow, and the tests then look at the
// connection's values, status flags and log file. All three last from one packet to the next
// within a test, so a test that needs a clean start calls restart.
class RowDecoder : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(openLog(connection.dataLog, logPath.c_str()), 0);
        // The parser hands the connection's address back to decodeRow with each row, which is how
        // a row finds its value table and log.
        resetParser(connection.parser, decodeRow, &connection);
    }
    void TearDown() override { closeLog(connection.dataLog); }

    // Feeds one good packet with this payload; false if it did not come out good.
    bool deliver(const Bytes& payload) {
        // Only the checksum byte, the last of the frame, completes a packet, so the results before
        // it can be overwritten. The rows are decoded within that last pushByte call, and their
        // values are in place when this returns. For payload 80 02 00 7B the frame is AA AA 04 80
        // 02 00 7B 02.
        int last = 0;
        for (auto b : framePacket(payload)) last = pushByte(connection.parser, b);
        return last == 1;
    }

    std::string logText() {
        // Log lines may still sit in the stream's buffer; without the flush the file read below
        // could lack them.
        std::fflush(connection.dataLog);
        return maskTimestamps(readText(logPath));
    }

    // The log is compared as a whole, so each case needs a file that holds its own lines only.
    // Clearing the flags does not touch the values, which is why they are zeroed separately. The
    // parser needs no reset, since a complete packet leaves it waiting for the next one.
    void restart() {
        closeLog(connection.dataLog);
        ASSERT_EQ(openLog(connection.dataLog, logPath.c_str()), 0);
        clearAllStatus(connection);
        for (auto& v : connection.value) v.store(0.0f);
    }

    // Must stay above logPath, whose initializer uses it: members are initialized in the order of
    // their declaration.
    TempFolder dir;
    std::string logPath = dir.file("data.log");
    HlConnection connection;
};

// Some rows worked through: 80 02 FF 38 holds the signed big-endian number FF38, so type 4 becomes
// -200. 06 FF is scaled by 4, 255 to 1020. A 90 row consists of groups of two bytes and one byte:
// 01 02 03 stores 258 in type 4 and 3 in type 19, then FF FE 04 stores -2 in type 13 and 4 in type
// 20. A leftover byte that fills no group is ignored.
struct DecodeCase {
    int line;
    Bytes payload;
    // A type missing here must have its flag clear and its value still 0.
    std::map<int, float> stored;  // every type whose flag must be set, with its value
    // A null pointer skips the log comparison for the case; an empty string demands an empty log.
    const char* log;              // the data log, time stamps masked as "T: "
};

// One row per case, as wide as it needs.
// clang-format off
const DecodeCase kDecodeCases[] = {
    {__LINE__, {0x80, 0x02, 0xFF, 0x38}, {{4, -200.0f}}, "T: [80]   -200, FF38, -4.173020\n"},
    {__LINE__, {0x80, 0x02, 0x00, 0x7B}, {{4, 123.0f}}, "T: [80]    123, 007B, -2.278592\n"},
    {__LINE__, {0x80, 0x04, 0x01, 0x02, 0x09, 0x09}, {{4, 258.0f}}, "T: [80]    258, 0102, -1.486804\n"},
    {__LINE__, {0x06, 0xFF}, {{4, 1020.0f}}, "T: [06]   1020, 03FC,  2.982405\n"},
    {__LINE__, {0x01, 0x40}, {{0, 0.5f}}, "T: [01] 0.500000\n"},
    {__LINE__, {0x02, 0xC8}, {{1, 200.0f}}, "T: [02] 200\n"},
    {__LINE__, {0x04, 0x32, 0x05, 0x28}, {{2, 50.0f}, {3, 40.0f}}, "T: [04] 50\nT: [05] 40\n"},
    {__LINE__, {0x13, 0x07, 0x14, 0x08, 0x15, 0x09, 0x1E, 0x0A, 0x7F, 0x0B},
     {{44, 7.0f}, {31, 8.0f}, {32, 9.0f}, {36, 10.0f}, {33, 11.0f}},
     "T: [13] 7\nT: [14] 8\nT: [15] 9\nT: [1E] 10\nT: [7F] 11\n"},
    {__LINE__, {0x08, 0x05, 0x0D, 0x06, 0x16, 0x07}, {}, "T: [08] 5\nT: [0D] 6\nT: [16] 7\n"},
    {__LINE__,
     {0x83, 24, 0xFF, 0xFF, 0xFE, 0x00, 0x00, 0x01, 0x7F, 0xFF, 0xFF, 0x80, 0x00, 0x00, 0x00, 0x01, 0x00, 0x01,
      0x00, 0x00, 0x00, 0x00, 0x00, 0x12, 0x34, 0x56},
     {{5, -2.0f}, {6, 1.0f}, {7, 8388607.0f}, {8, -8388608.0f}, {9, 256.0f}, {10, 65536.0f}, {11, 0.0f}, {12, 1193046.0f}},
     "T: [83]      -2, 0xFFFFFFFE,       1, 0x00000001, 8388607, 0x007FFFFF, -8388608, 0xFF800000,     256, "
     "0x00000100,   65536, 0x00010000,       0, 0x00000000, 1193046, 0x00123456, \n"},
    {__LINE__, {0x83, 0x04, 0x00, 0x00, 0x05, 0x09}, {{5, 5.0f}}, "T: [83]       5, 0x00000005, \n"},
    {__LINE__, {0x81, 0x08, 0x00, 0x00, 0x80, 0x3F, 0x00, 0x00, 0x00, 0xC0}, {{5, 1.0f}, {6, -2.0f}},
     "T: [81] 1.000000, 0x0000803F, -2.000000, 0x000000C0, \n"},
    {__LINE__, {0x90, 0x07, 0x01, 0x02, 0x03, 0xFF, 0xFE, 0x04, 0x09}, {{4, 258.0f}, {19, 3.0f}, {13, -2.0f}, {20, 4.0f}},
     "T: [90]    258, 0102, -1.486804, 3,     -2, FFFE, -3.011730, 4\n"},
    {__LINE__, {0x90, 0x02, 0x01, 0x02}, {}, "T: [90] \n"},
    // Lengths of whole three-byte groups: every group the row holds is stored, and none beyond the seventh.
    {__LINE__, {0x90, 0x03, 0xFF, 0x38, 0x09}, {{4, -200.0f}, {19, 9.0f}}, nullptr},
    {__LINE__, {0x90, 0x06, 0x01, 0x02, 0x03, 0xFF, 0xFE, 0x04}, {{4, 258.0f}, {19, 3.0f}, {13, -2.0f}, {20, 4.0f}},
     "T: [90]    258, 0102, -1.486804, 3,     -2, FFFE, -3.011730, 4\n"},
    {__LINE__,
     {0x90, 21, 0x00, 0x01, 0x21, 0x00, 0x02, 0x22, 0x00, 0x03, 0x23, 0x00, 0x04, 0x24, 0x00, 0x05, 0x25, 0x00, 0x06,
      0x26, 0x00, 0x07, 0x27},
     {{4, 1.0f}, {13, 2.0f}, {14, 3.0f}, {15, 4.0f}, {16, 5.0f}, {17, 6.0f}, {18, 7.0f},
      {19, 33.0f}, {20, 34.0f}, {21, 35.0f}, {22, 36.0f}, {23, 37.0f}, {24, 38.0f}, {25, 39.0f}},
     nullptr},
    {__LINE__,
     {0x90, 24, 0x00, 0x01, 0x21, 0x00, 0x02, 0x22, 0x00, 0x03, 0x23, 0x00, 0x04, 0x24, 0x00, 0x05, 0x25, 0x00, 0x06,
      0x26, 0x00, 0x07, 0x27, 0x00, 0x08, 0x28},
     {{4, 1.0f}, {13, 2.0f}, {14, 3.0f}, {15, 4.0f}, {16, 5.0f}, {17, 6.0f}, {18, 7.0f},
      {19, 33.0f}, {20, 34.0f}, {21, 35.0f}, {22, 36.0f}, {23, 37.0f}, {24, 38.0f}, {25, 39.0f}},
     nullptr},
    {__LINE__, {0xB0, 0x02, 0x13, 0xFF}, {{4, 1024.0f}}, "T: [B0]   1024, 0400,  3.005865\n"},
    {__LINE__, {0xB0, 0x05, 0x13, 0xFF, 0x01, 0x00, 0x07}, {{4, 1024.0f}, {13, 256.0f}},
     "T: [B0]   1024, 0400,  3.005865,    256, 0100, -1.498534\n"},
    {__LINE__, {0xB1, 0x02, 0x05, 0x06}, {}, "T: [B1] \n"},
    {__LINE__, {0xB1, 0x03, 0x05, 0x00, 0x10}, {{44, 5.0f}, {4, 16.0f}}, "T: [B1]     16, 0010, -0.003274\n"},
    {__LINE__,
     {0xB1, 17, 0x09, 0x00, 0x01, 0x00, 0x02, 0x00, 0x03, 0x00, 0x04, 0x00, 0x05, 0x00, 0x06, 0x00, 0x07, 0x00, 0x08},
     {{44, 9.0f}, {4, 1.0f}, {13, 2.0f}, {14, 3.0f}, {15, 4.0f}, {16, 5.0f}, {17, 6.0f}, {18, 7.0f}, {42, 8.0f}},
     nullptr},
    {__LINE__, {0xB2, 0x04, 0x00, 0x01, 0x00, 0x02, 0xB2, 0x04, 0xFF, 0xFD, 0x00, 0x04},
     {{47, 1.0f}, {48, 2.0f}, {4, -3.0f}, {13, 4.0f}}, "T: [B2] T: [B2] "},
    {__LINE__, {0xB2, 0x02, 0x00, 0x01, 0xB2, 0x02, 0x00, 0x03}, {{47, 1.0f}, {4, 3.0f}}, "T: [B2] T: [B2] "},
    {__LINE__, {0x55, 0x02, 0xC8, 0x04, 0x10}, {}, "T: [02] T: [04] "},
    {__LINE__, {0x02, 0xC8, 0x55, 0x04, 0x10}, {{1, 200.0f}}, "T: [02] 200\nT: [04] "},
    {__LINE__, {0x85, 0x0C, 0x02, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, {},
     "T: [85] Med,      0,      0,      0,      0,      0,   0\n"},
    {__LINE__, {0x85, 0x0C, 0x01, 0x00, 0x01, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0x07}, {},
     "T: [85] Att,      1,     -1,      0,      0,      0,   7\n"},
    {__LINE__, {0x85, 0x0C, 0x03, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x10}, {},
     "T: [85]      0,      0,      0,      0,      0,  16\n"},
    {__LINE__, {0x86, 0x02, 0x01, 0x02}, {}, "T: [86]     258\n"},
    {__LINE__, {0x91, 0x06, 0xFF, 0x85, 0x00, 0x01, 0x7F, 0xFF}, {{26, -123.0f}, {27, 1.0f}, {28, 32767.0f}},
     "T: [91] FF85 0001 7FFF\n"},
    {__LINE__, {0x91, 0x03, 0x00, 0x01, 0x02}, {{26, 1.0f}}, "T: [91] 0001\n"},
    {__LINE__, {0x92, 0x02, 0xFF, 0xFF, 0x93, 0x02, 0x00, 0x10, 0x92, 0x01, 0x05, 0x02, 0x01},
     {{29, -1.0f}, {30, 16.0f}, {1, 1.0f}}, "T: [92]  FFFFT: [93]  0010T: [92] T: [02] 1\n"},
    {__LINE__, {0xA0, 0x02, 0x05, 0x06, 0xA0, 0x01, 0x07}, {{34, 5.0f}, {35, 6.0f}}, "T: [A0] T: [A0] "},
    {__LINE__, {0xB3, 0x02, 0x05, 0xFF}, {{45, 5.0f}, {46, 255.0f}}, "T: [B3]      5,    255\n"},
    {__LINE__, {0xB3, 0x01, 0x05, 0xB3, 0x00}, {{45, 5.0f}}, "T: [B3]      5\nT: [B3] \n"},
    {__LINE__, {0xC0, 0x06, 0xFF, 0xFF, 0x00, 0x01, 0x80, 0x00}, {{39, 65535.0f}, {40, 1.0f}, {41, 32768.0f}},
     "T: [C0] FFFF 0001 8000\n"},
    {__LINE__, {0x03, 0x7A, 0xEE, 0x02, 0x01, 0x02, 0xEF, 0x00}, {}, "T: [03]  7A\nT: [EE]  01 02\nT: [EF] \n"},
    // Codes that take a fixed number of bytes whatever their length: taken from the payload when
    // they are there, the row dropped when they are not.
    {__LINE__, {0x80, 0x00, 0x02, 0x1A}, {{4, 538.0f}, {1, 26.0f}}, "T: [80]    538, 021A,  0.155425\nT: [02] 26\n"},
    {__LINE__, {0x02, 0x01, 0x85, 0x00}, {{1, 1.0f}}, "T: [02] 1\n"},
    {__LINE__, {0x80, 0x01, 0x05}, {}, ""},
    {__LINE__, {0x86, 0x01, 0x05}, {}, ""},
    {__LINE__, {0x55, 0x86, 0x01, 0x05}, {}, "T: [86] "},  // not decoded, so nothing is taken
};
// clang-format on

TEST_F(RowDecoder, EachPayloadFillsExactlyItsTypesAndLogsItsLine) {
    for (const DecodeCase& c : kDecodeCases) {
        SCOPED_TRACE(::testing::Message() << "case at line " << c.line);
        restart();
        ASSERT_TRUE(deliver(c.payload));
        // Going through the whole table, and not just the expected types, also catches a value
        // stored in the wrong place.
        for (int type = 0; type < kValueTypes; ++type) {
            auto expected = c.stored.find(type);
            // The flag is what tells a stored 0 from an untouched value, as for type 11 in the
            // long 83 case.
            EXPECT_EQ(valueStatus(connection, type), expected != c.stored.end()) << "type " << type;
            EXPECT_EQ(connection.value[type].load(), expected != c.stored.end() ? expected->second : 0.0f)
                << "type " << type;
        }
        if (c.log != nullptr) {
            EXPECT_EQ(logText(), c.log);
        }
    }
}

// The eight band types are 5 to 12. The row carries twelve values, so a ninth one stored by
// mistake would land in type 13 or later.
TEST_F(RowDecoder, BandRowsNeverFillMoreThanTheEightBandTypes) {
    for (std::uint8_t code : {0x81, 0x83}) {
        SCOPED_TRACE(static_cast<int>(code));
        restart();
        const int width = code == 0x81 ? 4 : 3;
        // The length byte counts value bytes only: 12 * 4 = 48 for 0x81 and 12 * 3 = 36 for 0x83.
        Bytes payload{code, static_cast<std::uint8_t>(12 * width)};
        for (int i = 0; i < 12; ++i) {
            std::uint8_t group[4];
            if (code == 0x81) {
                float v = static_cast<float>(i + 1);
                // An 0x81 group is a four-byte float sent least significant byte first, so copying
                // the memory as it stands works only on a little-endian machine.
                std::memcpy(group, &v, 4);  // least significant byte first on this machine
            } else {
                // An 0x83 group is a three-byte integer, most significant byte first, so a small
                // number sits in the last byte.
                group[0] = 0;
                group[1] = 0;
                group[2] = static_cast<std::uint8_t>(i + 1);
            }
            payload.insert(payload.end(), group, group + width);
        }
        ASSERT_TRUE(deliver(payload));
        // Value i + 1 goes to type 5 + i, so type 5 holds 1 and type 12 holds 8.
        for (int type = 5; type <= 12; ++type) EXPECT_EQ(connection.value[type].load(), static_cast<float>(type - 4));
        for (int type = 13; type < kValueTypes; ++type) EXPECT_FALSE(valueStatus(connection, type)) << "type " << type;
        // The twelfth value is stored nowhere, so finding 12 in the log shows that logging does
        // not stop at the eighth band.
        EXPECT_NE(logText().find(code == 0x81 ? "12.000000" : "     12"), std::string::npos)
            << "the log shows every value of the row";
    }
}

// Status flags tell which values are new; the values themselves stay until overwritten. The second
// row carries one band, so type 6 keeps its 2 from the first row but with a clear flag.
TEST_F(RowDecoder, AShortBandRowLeavesTheOtherBandsAsTheyWere) {
    ASSERT_TRUE(deliver({0x83, 0x06, 0, 0, 1, 0, 0, 2}));
    clearAllStatus(connection);
    // Planted directly, past the decoder, so that any write to this band by the short row would
    // show.
    connection.value[7].store(77.0f);
    ASSERT_TRUE(deliver({0x83, 0x03, 0, 0, 9}));
    EXPECT_EQ(connection.value[5].load(), 9.0f);
    EXPECT_EQ(connection.value[6].load(), 2.0f);
    EXPECT_FALSE(valueStatus(connection, 6));
    EXPECT_EQ(connection.value[7].load(), 77.0f);
}

// Which types a B2 row fills depends on the status flags. The first row after a clear goes to
// types 47 and 48, the one after it to types 4 and 13.
TEST_F(RowDecoder, TheFirstB2RowAfterClearingTheFlagsGoesToTheFirstRowTypesAgain) {
    ASSERT_TRUE(deliver({0xB2, 0x04, 0x00, 0x01, 0x00, 0x02}));
    ASSERT_TRUE(deliver({0xB2, 0x04, 0x00, 0x03, 0x00, 0x04}));
    EXPECT_EQ(connection.value[4].load(), 3.0f);
    clearAllStatus(connection);  // as a new read does
    ASSERT_TRUE(deliver({0xB2, 0x04, 0x00, 0x05, 0x00, 0x06}));
    EXPECT_EQ(connection.value[47].load(), 5.0f);
    EXPECT_EQ(connection.value[48].load(), 6.0f);
    // Still 3 from the second row: the third row, which carried 5 and 6, went to types 47 and 48
    // instead.
    EXPECT_EQ(connection.value[4].load(), 3.0f);
}

TEST_F(RowDecoder, WithoutADataLogRowsAreStillDecoded) {
    // TearDown calls closeLog on the same log again, so closing it twice has to be allowed.
    closeLog(connection.dataLog);
    // Three rows that each write to the log in their own way. The 85 row stores no value, so it is
    // here only to run its logging path without a log.
    ASSERT_TRUE(deliver({0x02, 0x1A, 0x92, 0x02, 0x00, 0x05, 0x85, 0x0C, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(connection.value[1].load(), 26.0f);
    EXPECT_EQ(connection.value[29].load(), 5.0f);
}

}  // namespace
}  // namespace hedlink::link_test
