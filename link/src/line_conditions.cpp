/*
 * Turns a serial port's condition bits into fixed text lines, and derives five of those bits by
 * comparing two readings of the error counters. Bit n selects entry n of the text table, so the
 * table must keep the order of the LineCondition enum.
 */
#include "line_conditions.h"

namespace hedlink {
namespace {

constexpr const char* kLines[] = {
    "\nfIOE\n",      "\nfOOP\n",      "\nfPTO\n",      "\nfMODE\n",     "\nfBREAK\n",   "\nfFRAME\n",
    "\nfRXOVER\n",   "\nfTXFULL\n",   "\nfOVERRUN\n",  "\nfRXPARITY\n", "\nfCtsHold\n", "\nfDsrHold\n",
    "\nfRlsdHold\n", "\nfXoffHold\n", "\nfXoffSent\n", "\nfEof\n",      "\nfTxim\n",    "\ncbOutQue\n",
};

}  // namespace

void writeLineConditions(std::FILE* out, std::uint32_t conditions) {
    for (unsigned bit = 0; bit < sizeof kLines / sizeof kLines[0]; ++bit) {
        if (conditions & (1u << bit)) std::fputs(kLines[bit], out);
    }
}

std::uint32_t conditionsFromCounters(const LineCounters& before, const LineCounters& now) {
    std::uint32_t conditions = 0;
    // Testing for inequality, not growth, still notices a counter that has wrapped. A jump from 3
    // to 7 sets the bit just once.
    if (now.breaks != before.breaks) conditions |= kLineBreak;
    if (now.frame != before.frame) conditions |= kLineFraming;
    if (now.bufferOverrun != before.bufferOverrun) conditions |= kLineInputOverflow;
    if (now.overrun != before.overrun) conditions |= kLineOverrun;
    if (now.parity != before.parity) conditions |= kLineParity;
    return conditions;
}

}  // namespace hedlink
