/*
 * Decodes rows into numbered values with status flags, and prints them to the data log when one is
 * open. decodeRow looks the code up in a 256-entry table, checks that the bytes a fixed-size code
 * reads are present, and calls the entry's decoder with a Row describing the value bytes. Decoders
 * for rows of variable length check that length themselves. Status flags also steer decoding: 0xB2
 * rows choose their target by what has been stored since the flags were last cleared.
 */
#include "row_decoder.h"

#include <array>
#include <cstdarg>
#include <cstring>
#include <functional>

#include "logs.h"

namespace hedlink {
namespace {

// Data types (the public HL_VAL_ numbers).
constexpr int kRow01 = 0;
constexpr int kPoorSignal = 1;
constexpr int kAttention = 2;
constexpr int kMeditation = 3;
constexpr int kRaw = 4;
constexpr int kFirstBand = 5;
constexpr int kBandCount = 8;
constexpr int kFirstChannelByte = 19;
constexpr int kRow91First = 26;
constexpr int kRow92 = 29;
constexpr int kRow93 = 30;
constexpr int kRow14 = 31;
constexpr int kRow15 = 32;
constexpr int kRow7F = 33;
constexpr int kRowA0A = 34;
constexpr int kRowA0B = 35;
constexpr int kRow1E = 36;
constexpr int kRowC0First = 39;
constexpr int kRawChannel8 = 42;
constexpr int kRow13 = 44;
constexpr int kRowB3A = 45;
constexpr int kRowB3B = 46;
constexpr int kRowB2FirstA = 47;
constexpr int kRowB2FirstB = 48;
constexpr int kRawChannel2 = 13;

// Conversions of raw samples to volts, as printed in the data log.
constexpr double kRawVoltsPerCount = 0.005865102639;
constexpr double kRawVoltsOffset = 3.0;
constexpr double kRowB1VoltsPerCount = 0.000001611328125;
constexpr double kRowB1VoltsOffset = 0.0033;

// One row being decoded.
struct Row {
    HlConnection& c;
    std::FILE* log;  // the data log, or null
    // Borrowed from the caller and used only while the row is being decoded.
    const std::uint8_t* b;
    int length;
    int type;  // the data type the code table gives, for codes that fill one
};

// The attribute lets the compiler check the arguments against the format string, as it does for
// printf.
[[gnu::format(printf, 2, 3)]] void sayTo(std::FILE* log, const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::vfprintf(log, format, args);
    va_end(args);
}

// Writes to the data log when one is open; without one, nothing is formatted or called.
#define say(row, ...)                                            \
    do {                                                         \
        if ((row).log != nullptr) sayTo((row).log, __VA_ARGS__); \
    } while (false)

int signedWord(const std::uint8_t* p) {
    // High byte first; the 16-bit cast brings in the sign, so FF FE becomes -2.
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(p[0] << 8 | p[1]));
}
int unsignedWord(const std::uint8_t* p) { return p[0] << 8 | p[1]; }
// Keeps a negative sample to four hex digits: -2 prints as FFFE, not FFFFFFFE.
unsigned bits16(int v) { return static_cast<std::uint16_t>(v); }

// Channel 1 of a multi-channel row is type 4, channels 2 to 7 are types 13 to 18, channel 8 is 42.
int channelType(int channel) {
    if (channel == 1) return kRaw;
    if (channel == 8) return kRawChannel8;
    // Channel 2 gives 13 and channel 7 gives 18.
    return kRawChannel2 + channel - 2;
}

// With the raw constants a sample of 0 gives -3 V and 1023 gives very nearly +3 V. Only the log
// uses this; the stored value stays in counts.
float volts(int sample, double perCount, double offset) { return static_cast<float>(sample * perCount - offset); }

void sayRawSample(const Row& row, int v, const char* separator, double perCount, double offset) {
    if (row.log == nullptr) return;  // nothing to work out
    say(row, "%s%6hd, %04X, %9f", separator, static_cast<short>(v), bits16(v), volts(v, perCount, offset));
}

void decodeScaledByte(Row& row) {
    // The factor is 1/128, so a byte of 64 is stored as 0.5.
    float v = static_cast<float>(row.b[0] * 0.0078125);
    storeValue(row.c, row.type, v);
    say(row, "%f\n", v);
}

void decodeByte(Row& row) {
    storeValue(row.c, row.type, row.b[0]);
    say(row, "%d\n", row.b[0]);
}

void logByte(Row& row) { say(row, "%d\n", row.b[0]); }

void decodeRawByte(Row& row) {
    // Scales the single byte to a range of 0 to 1020 and stores it under the same type as the 0x80
    // word.
    int v = row.b[0] * 4;
    storeValue(row.c, kRaw, static_cast<float>(v));
    sayRawSample(row, v, "", kRawVoltsPerCount, kRawVoltsOffset);
    say(row, "\n");
}

void decodeRawWord(Row& row) {
    // Reads two bytes without looking at row.length; the fixedBytes entry of 2 for this code makes
    // decodeRow check them beforehand.
    int v = signedWord(row.b);
    storeValue(row.c, kRaw, static_cast<float>(v));
    sayRawSample(row, v, "", kRawVoltsPerCount, kRawVoltsOffset);
    say(row, "\n");
}

void decodeBandFloats(Row& row) {
    // The division ignores one to three leftover bytes: a length of 10 gives two floats.
    for (int i = 0; i < row.length / 4; ++i) {
        const std::uint8_t* p = row.b + 4 * i;
        // Low byte first, assembled by shifts so that the host's byte order does not matter. The
        // top byte is widened to unsigned before its shift, which keeps it out of an int's sign
        // bit. 00 00 80 3F gives 0x3F800000, which is 1.0.
        std::uint32_t bits = p[0] | p[1] << 8 | p[2] << 16 | static_cast<std::uint32_t>(p[3]) << 24;
        float v;
        std::memcpy(&v, &bits, sizeof v);
        // A ninth value would land on type 13, which belongs to raw channel 2.
        if (i < kBandCount) storeValue(row.c, kFirstBand + i, v);
        say(row, "%7f, 0x%02X%02X%02X%02X, ", v, p[0], p[1], p[2], p[3]);
    }
    say(row, "\n");
}

void decodeBandInt24(Row& row) {
    for (int i = 0; i < row.length / 3; ++i) {
        const std::uint8_t* p = row.b + 3 * i;
        std::int32_t v = p[0] << 16 | p[1] << 8 | p[2];
        // Extends the sign of a 24-bit number: FF FF FE reads as 16777214, and subtracting
        // 16777216 gives -2.
        if (v & 0x800000) v -= 0x1000000;
        if (i < kBandCount) storeValue(row.c, kFirstBand + i, static_cast<float>(v));
        say(row, "%7d, 0x%08X, ", v, static_cast<unsigned>(v));
    }
    say(row, "\n");
}

void log85(Row& row) {
    if (row.b[0] == 1) say(row, "Att, ");
    if (row.b[0] == 2) say(row, "Med, ");
    // Five signed words at offsets 1, 3, 5, 7 and 9 follow the leading byte, and a single byte at
    // 11 ends the row. That is why the table asks for 12 bytes. Nothing is stored.
    for (int k = 0; k < 5; ++k) say(row, "%6d, ", signedWord(row.b + 1 + 2 * k));
    say(row, "%3d\n", row.b[11]);
}

void log86(Row& row) { say(row, "%7d\n", row.b[0] * 256 + row.b[1]); }

void decode90(Row& row) {
    // Groups of three bytes, a sample word and one extra byte, for up to seven channels. An
    // incomplete group is ignored: a length of 7 gives two channels.
    for (int k = 0; k < 7 && row.length >= 3 * k + 3; ++k) {
        const std::uint8_t* p = row.b + 3 * k;
        int sample = signedWord(p);
        storeValue(row.c, channelType(k + 1), static_cast<float>(sample));
        // The extra bytes go to types 19 to 25, alongside their channels.
        storeValue(row.c, kFirstChannelByte + k, p[2]);
        sayRawSample(row, sample, k == 0 ? "" : ", ", kRawVoltsPerCount, kRawVoltsOffset);
        say(row, ", %u", static_cast<unsigned>(p[2]));
    }
    say(row, "\n");
}

void decode91(Row& row) {
    for (int k = 0; k < 3 && row.length >= 2 * k + 2; ++k) {
        int v = signedWord(row.b + 2 * k);
        storeValue(row.c, kRow91First + k, static_cast<float>(v));
        say(row, k == 0 ? "%04X" : " %04X", bits16(v));
    }
    say(row, "\n");
}

void decodeWordWithoutLineEnd(Row& row) {  // 0x92, 0x93
    // This code has no fixedBytes entry, so a short row has to be caught here before the word is
    // read.
    if (row.length < 2) return;
    int v = signedWord(row.b);
    storeValue(row.c, row.type, static_cast<float>(v));
    say(row, " %04X", bits16(v));
}

void decodeA0(Row& row) {
    if (row.length < 2) return;
    storeValue(row.c, kRowA0A, row.b[0]);
    storeValue(row.c, kRowA0B, row.b[1]);
}

void decodeB0(Row& row) {
    for (int k = 0; k < 7 && row.length >= 2 * k + 2; ++k) {
        const std::uint8_t* p = row.b + 2 * k;
        // The low two bits of the first byte are the top of a 10-bit number, and bit 0x10 adds
        // one. 12 34 gives 2 * 256 + 52 + 1 = 565.
        int v = (p[0] & 3) * 256 + p[1] + ((p[0] & 0x10) ? 1 : 0);
        storeValue(row.c, channelType(k + 1), static_cast<float>(v));
        sayRawSample(row, v, k == 0 ? "" : ", ", kRawVoltsPerCount, kRawVoltsOffset);
    }
    say(row, "\n");
}

void decodeB1(Row& row) {
    if (row.length >= 3) {
        // The leading byte shares its type with code 0x13, so whichever row comes later sets the
        // value.
        storeValue(row.c, kRow13, row.b[0]);
        // The words start after that leading byte, hence the odd offsets: length 3 holds one word,
        // length 17 all eight.
        for (int k = 0; k < 8 && row.length >= 2 * k + 3; ++k) {  // word k at b[2k+1], b[2k+2]
            int v = signedWord(row.b + 2 * k + 1);
            storeValue(row.c, channelType(k + 1), static_cast<float>(v));
            sayRawSample(row, v, k == 0 ? "" : ", ", kRowB1VoltsPerCount, kRowB1VoltsOffset);
        }
    }
    say(row, "\n");
}

// The first 0xB2 row since the flags were cleared goes to types 47/48, later ones to types 4/13.
void decodeB2(Row& row) {
    if (row.length >= 2) {
        float a = static_cast<float>(signedWord(row.b));
        // The flag must be read before storeValue sets it. The two halves are judged separately:
        // after a two-byte row, a four-byte row stores its first word in type 4 but its second in
        // type 48.
        storeValue(row.c, valueStatus(row.c, kRowB2FirstA) ? kRaw : kRowB2FirstA, a);
    }
    if (row.length >= 4) {
        float b = static_cast<float>(signedWord(row.b + 2));
        storeValue(row.c, valueStatus(row.c, kRowB2FirstB) ? kRawChannel2 : kRowB2FirstB, b);
    }
}

void decodeB3(Row& row) {
    if (row.length >= 1) {
        storeValue(row.c, kRowB3A, row.b[0]);
        say(row, "%6hd", static_cast<short>(row.b[0]));
    }
    if (row.length >= 2) {
        storeValue(row.c, kRowB3B, row.b[1]);
        say(row, ", %6hd", static_cast<short>(row.b[1]));
    }
    say(row, "\n");
}

void decodeC0(Row& row) {
    for (int k = 0; k < 3 && row.length >= 2 * k + 2; ++k) {
        // Unsigned, unlike the 0x91 words: FF FE is stored as 65534.
        int v = unsignedWord(row.b + 2 * k);
        storeValue(row.c, kRowC0First + k, static_cast<float>(v));
        say(row, k == 0 ? "%04X" : " %04X", static_cast<unsigned>(v));
    }
    say(row, "\n");
}

void logHex(Row& row) {
    for (int i = 0; i < row.length; ++i) say(row, " %02X", row.b[i]);
    say(row, "\n");
}

using Decode = void (*)(Row&);

struct CodeEntry {
    // Codes the table does not list keep this default: their bytes are dumped in hex when a log is
    // open, and nothing is stored.
    Decode decode = logHex;
    std::int8_t type = -1;        // the data type filled, for codes that fill exactly one
    // Must cover the highest index a decoder reads without checking row.length. Codes below 0x80
    // can leave it at 0, since splitRows gives them exactly one value byte.
    std::uint8_t fixedBytes = 0;  // value bytes taken whatever the row's length
};

constexpr std::array<CodeEntry, 256> makeCodeTable() {
    std::array<CodeEntry, 256> t{};
    t[0x01] = {decodeScaledByte, kRow01, 0};
    t[0x02] = {decodeByte, kPoorSignal, 0};
    t[0x04] = {decodeByte, kAttention, 0};
    t[0x05] = {decodeByte, kMeditation, 0};
    t[0x06] = {decodeRawByte, kRaw, 0};
    // These codes are only logged; no value or flag changes.
    for (int code = 0x08; code <= 0x0D; ++code) t[code] = {logByte, -1, 0};
    t[0x16] = {logByte, -1, 0};
    t[0x13] = {decodeByte, kRow13, 0};
    t[0x14] = {decodeByte, kRow14, 0};
    t[0x15] = {decodeByte, kRow15, 0};
    t[0x1E] = {decodeByte, kRow1E, 0};
    t[0x7F] = {decodeByte, kRow7F, 0};
    t[0x80] = {decodeRawWord, kRaw, 2};
    t[0x81] = {decodeBandFloats, -1, 0};
    t[0x83] = {decodeBandInt24, -1, 0};
    t[0x85] = {log85, -1, 12};
    t[0x86] = {log86, -1, 2};
    t[0x90] = {decode90, -1, 0};
    t[0x91] = {decode91, -1, 0};
    t[0x92] = {decodeWordWithoutLineEnd, kRow92, 0};
    t[0x93] = {decodeWordWithoutLineEnd, kRow93, 0};
    t[0xA0] = {decodeA0, -1, 0};
    t[0xB0] = {decodeB0, -1, 0};
    t[0xB1] = {decodeB1, -1, 0};
    t[0xB2] = {decodeB2, -1, 0};
    t[0xB3] = {decodeB3, -1, 0};
    t[0xC0] = {decodeC0, -1, 0};
    return t;
}

// Built at compile time with an entry for each possible code byte, so the lookup needs no range
// check.
constexpr std::array<CodeEntry, 256> kCodes = makeCodeTable();

// Bytes from `value` to the end of the received payload; the row's own length when `value` does
// not point into the parser's buffer.
int bytesToPayloadEnd(const HlConnection& c, const std::uint8_t* value, int length) {
    const std::uint8_t* begin = c.parser.payload;
    const std::uint8_t* end = begin + c.parser.payloadLength;
    // std::less_equal gives a defined order even for pointers into unrelated arrays, where the
    // built-in comparison promises none.
    if (std::less_equal<const std::uint8_t*>()(begin, value) && std::less_equal<const std::uint8_t*>()(value, end)) {
        return static_cast<int>(end - value);
    }
    return length;
}

}  // namespace

void decodeRow(std::uint8_t level, std::uint8_t code, std::uint8_t valueLength, const std::uint8_t* value, void* user) {
    HlConnection& c = *static_cast<HlConnection*>(user);
    const CodeEntry& entry = kCodes[code];
    // The limit is the payload's end, not the row's: a 0x80 row of length 1 still decodes if
    // another byte follows it, and is dropped if its value byte is the payload's last.
    if (level == 0 && entry.fixedBytes > valueLength && bytesToPayloadEnd(c, value, valueLength) < entry.fixedBytes) {
        return;  // the bytes this code takes are not all in the packet: drop the row
    }
    std::FILE* log = c.dataLog;
    if (log != nullptr) {
        dataLogStamp(log);
        std::fprintf(log, "[%02X] ", code);
    }
    // Rows of a higher level leave only their stamp and code in the log.
    if (level == 0) {
        Row row{c, log, value, valueLength, entry.type};
        entry.decode(row);
    }
    // Flushing after each row keeps the file current while the connection is running.
    if (log != nullptr) std::fflush(log);
}

}  // namespace hedlink
