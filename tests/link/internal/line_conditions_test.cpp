// Reporting a line's error conditions on standard error. A pseudo-terminal has no error counters
// and carries no break, so the counters are injected here.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "line_conditions.h"

namespace hedlink::link_test {
namespace {

// The text goes through a temporary file because writeLineConditions takes a FILE*. After writing,
// the stream position equals the number of bytes written, so ftell gives the size to read back.
// With no conditions that size is 0 and the result is empty.
std::string linesFor(std::uint32_t conditions) {
    std::FILE* out = std::tmpfile();
    writeLineConditions(out, conditions);
    std::string text(static_cast<std::size_t>(std::ftell(out)), '\0');
    // C requires a repositioning between writing and reading the same stream. This one also moves
    // back to the first byte.
    std::rewind(out);
    std::size_t n = std::fread(text.data(), 1, text.size(), out);
    std::fclose(out);
    text.resize(n);
    return text;
}

TEST(LineConditions, CounterIncreasesBecomeTheirLinesInReportOrder) {
    // Most starting counts are non-zero, so a line must come from a change and not from the count
    // itself: {4, 1, 0, 3, 7} differs only in breaks, 2 to 3, and gives fBREAK alone.
    const LineCounters before{.frame = 4, .overrun = 1, .parity = 0, .breaks = 2, .bufferOverrun = 7};
    const struct {
        int line;
        LineCounters now;
        bool outputQueued;
        const char* text;
    } cases[] = {
        {__LINE__, before, false, ""},
        {__LINE__, {4, 1, 0, 3, 7}, false, "\nfBREAK\n"},
        {__LINE__, {5, 1, 0, 2, 7}, false, "\nfFRAME\n"},
        {__LINE__, {4, 2, 0, 2, 7}, false, "\nfOVERRUN\n"},
        {__LINE__, {4, 1, 1, 2, 7}, false, "\nfRXPARITY\n"},
        {__LINE__, {4, 1, 0, 2, 8}, false, "\nfRXOVER\n"},
        {__LINE__, before, true, "\ncbOutQue\n"},
        {__LINE__, {9, 9, 9, 9, 9}, true, "\nfBREAK\n\nfFRAME\n\nfRXOVER\n\nfOVERRUN\n\nfRXPARITY\n\ncbOutQue\n"},
        {__LINE__, {4, 1, 0, -2147483647 - 1, 7}, false, "\nfBREAK\n"},  // a counter that wrapped still changed
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "case at line " << c.line);
        // The counters say nothing about queued output, so its bit is added by hand.
        std::uint32_t conditions = conditionsFromCounters(before, c.now) | (c.outputQueued ? kLineOutputQueued : 0u);
        EXPECT_EQ(linesFor(conditions), c.text);
    }
}

TEST(LineConditions, EveryConditionHasItsLineInTableOrder) {
    // 0x3FFFF sets the low 18 bits, one for each of the 18 lines expected.
    EXPECT_EQ(linesFor(0x3FFFF),
              "\nfIOE\n\nfOOP\n\nfPTO\n\nfMODE\n\nfBREAK\n\nfFRAME\n\nfRXOVER\n\nfTXFULL\n\nfOVERRUN\n\nfRXPARITY\n"
              "\nfCtsHold\n\nfDsrHold\n\nfRlsdHold\n\nfXoffHold\n\nfXoffSent\n\nfEof\n\nfTxim\n\ncbOutQue\n");
}

}  // namespace
}  // namespace hedlink::link_test
