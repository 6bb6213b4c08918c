// Error and line-status conditions of a serial port, and the lines that report them on standard
// error. The bits are in report order.
#pragma once

#include <cstdint>
#include <cstdio>

namespace hedlink {

enum LineCondition : std::uint32_t {
    kLineIoError = 1u << 0,          // "\nfIOE\n"
    kLineOutOfPaper = 1u << 1,       // "\nfOOP\n"
    kLineParallelTimeout = 1u << 2,  // "\nfPTO\n"
    kLineModeUnsupported = 1u << 3,  // "\nfMODE\n"
    kLineBreak = 1u << 4,            // "\nfBREAK\n"
    kLineFraming = 1u << 5,          // "\nfFRAME\n"
    kLineInputOverflow = 1u << 6,    // "\nfRXOVER\n"
    kLineOutputFull = 1u << 7,       // "\nfTXFULL\n"
    kLineOverrun = 1u << 8,          // "\nfOVERRUN\n"
    kLineParity = 1u << 9,           // "\nfRXPARITY\n"
    kLineCtsHold = 1u << 10,         // "\nfCtsHold\n"
    kLineDsrHold = 1u << 11,         // "\nfDsrHold\n"
    kLineRlsdHold = 1u << 12,        // "\nfRlsdHold\n"
    kLineXoffHold = 1u << 13,        // "\nfXoffHold\n"
    kLineXoffSent = 1u << 14,        // "\nfXoffSent\n"
    kLineEof = 1u << 15,             // "\nfEof\n"
    kLineTxImmediate = 1u << 16,     // "\nfTxim\n"
    kLineOutputQueued = 1u << 17,    // "\ncbOutQue\n"
};

// Writes one line per condition set, in the order of the bits above.
void writeLineConditions(std::FILE* out, std::uint32_t conditions);

// The kernel's cumulative error counters of a serial line.
struct LineCounters {
    std::int32_t frame = 0;
    std::int32_t overrun = 0;  // the UART's character buffer overran
    std::int32_t parity = 0;
    std::int32_t breaks = 0;
    std::int32_t bufferOverrun = 0;  // the input buffer overflowed
};

// The conditions whose counter changed between two readings.
std::uint32_t conditionsFromCounters(const LineCounters& before, const LineCounters& now);

}  // namespace hedlink
