// Helpers shared by the hedlink tests: packet bytes and log texts.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "temp_folder.h"

namespace hedlink::link_test {

using Bytes = std::vector<std::uint8_t>;

// The negative return codes of the exported functions by what they mean (hedlink.h, "Return codes").
inline constexpr int kInvalidId = -1;           // every function taking a connection id
inline constexpr int kNoFreeId = -1;            // HL_GetNewConnectionId: all slots in use
inline constexpr int kCannotOpen = -2;          // HL_Connect, HL_SetStreamLog, HL_SetDataLog
inline constexpr int kBaudRefused = -3;         // HL_Connect: the port stays open at 9600 baud
inline constexpr int kFormatRefused = -4;       // HL_Connect: nothing is opened
inline constexpr int kReadNothingWaiting = -2;  // HL_ReadPackets: no byte was waiting
inline constexpr int kReadEnded = -3;           // HL_ReadPackets: read error, end of file, nothing connected
inline constexpr int kNoLogOpen = -2;           // HL_WriteStreamLog, HL_WriteDataLog
inline constexpr int kSendFileSource = -2;      // HL_SendByte: a file source is open
inline constexpr int kSendFailed = -3;          // HL_SendByte: not sent
inline constexpr int kBaudNotSupported = -2;    // HL_SetBaudrate: rate not supported
inline constexpr int kBaudPortRefused = -3;     // HL_SetBaudrate: the port refused it
inline constexpr int kBaudFileSource = -4;      // HL_SetBaudrate: a file source is open
inline constexpr int kDataFormatRefused = -2;   // HL_SetDataFormat
inline constexpr int kTickerNotStarted = -2;    // HL_EnableAutoRead
inline constexpr int kTickerNotStopped = -3;    // HL_EnableAutoRead

// AA AA, length, payload, checksum.
Bytes framePacket(const Bytes& payload);
Bytes concat(std::initializer_list<Bytes> parts);

std::string readText(const std::string& path);
// A log file's text with each line end as "\n". The logs are text files: on Windows every line end is
// stored as CR LF, and a bare LF there comes back as "<LF>" so that a comparison shows it.
std::string readLogText(const std::string& path);
void writeBytes(const std::string& path, const Bytes& bytes, bool append = false);

// The time stamps a log writes ("1734331234.567: ") replaced by "T: ".
std::string maskTimestamps(const std::string& text);
// Seconds since 1970 of the first time stamp in a log text; -1 if there is none.
double firstTimestamp(const std::string& text);
double nowSeconds();

// Scratch folders (tests/support/temp_folder.h).
using stillpoint::test_support::InFolder;
using stillpoint::test_support::TempFolder;

}  // namespace hedlink::link_test
