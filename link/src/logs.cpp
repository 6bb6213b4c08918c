/*
 * Opens, closes and writes the text logs, with optional wall-clock stamps. No state is kept here:
 * the caller holds the FILE pointer, which openLog and closeLog change through a reference.
 */
#include "logs.h"

#include <ctime>

#include "file_open_modes.h"

namespace hedlink {

double logTimestamp() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    // The integer division cuts the stamp to whole milliseconds instead of rounding: 1,999,999 ns
    // counts as 0.001 s.
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec / 1000000) / 1000.0;
}

int openLog(std::FILE*& log, const char* name) {
    // Closing first also sets the pointer to null, so an empty name leaves the log off.
    closeLog(log);
    if (name == nullptr || *name == '\0') return 0;
    log = std::fopen(name, kLogOpenMode);
    return log != nullptr ? 0 : -2;
}

void closeLog(std::FILE*& log) {
    if (log != nullptr) std::fclose(log);
    log = nullptr;
}

void streamLogOpenLine(std::FILE* log) { std::fprintf(log, "\n%.3lf: ", logTimestamp()); }

void streamLogByte(std::FILE* log, std::uint8_t byte) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    const char text[3] = {' ', kHex[byte >> 4], kHex[byte & 0x0F]};
    std::fwrite(text, 1, sizeof text, log);
}

void dataLogStamp(std::FILE* log) { std::fprintf(log, "%.3lf: ", logTimestamp()); }

void streamLogText(std::FILE* log, bool stamp, const char* text) {
    if (stamp) streamLogOpenLine(log);
    if (text != nullptr) std::fputs(text, log);
}

void dataLogText(std::FILE* log, bool stamp, const char* text) {
    if (stamp) dataLogStamp(log);
    std::fprintf(log, "%s\n", text != nullptr ? text : "");
}

}  // namespace hedlink
