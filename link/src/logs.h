// The two diagnostic logs of a connection. The stream log shows every received byte in
// hexadecimal, one line per read call; the data log one line per decoded row.
#pragma once

#include <cstdint>
#include <cstdio>

namespace hedlink {

// The current time as seconds since 1970-01-01 00:00:00 UTC, with the milliseconds as fraction.
double logTimestamp();

// Replaces `log` with the file `name`, created or truncated. A null or empty name only closes the
// log. 0; -2 the file cannot be opened (the log stays off).
int openLog(std::FILE*& log, const char* name);
void closeLog(std::FILE*& log);

// Stream log: "\n<stamp>: " opens a line; each byte is " %02X".
void streamLogOpenLine(std::FILE* log);
void streamLogByte(std::FILE* log, std::uint8_t byte);

// Data log: "<stamp>: " starts a line.
void dataLogStamp(std::FILE* log);

// Caller text: the stream log writes it verbatim, the data log adds a line end. A non-zero flag puts
// the log's time stamp first. Neither flushes.
void streamLogText(std::FILE* log, bool stamp, const char* text);
void dataLogText(std::FILE* log, bool stamp, const char* text);

}  // namespace hedlink
