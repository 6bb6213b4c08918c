// The operating system's side of a serial port. One implementation file per system
// (serial_linux.cpp, serial_windows.cpp); the portable part of the transport is serial_port.cpp.
#pragma once

#include <cstddef>
#include <cstdint>

#include "line_conditions.h"

namespace hedlink {

#if defined(__linux__)
// Reads the kernel's error counters of a tty: 1 read; 0 the driver keeps none (a pseudo-terminal);
// -1 the query failed.
int readKernelLineCounters(int fd, LineCounters& counters);

// What an open handle reads: a device opened by name, a terminal or a stream socket handed over as
// "fd:N" (its own duplicate of the caller's descriptor).
enum class HandleKind { Device, GivenTerminal, GivenSocket };

struct SerialHandle {
    int fd = -1;
    HandleKind kind = HandleKind::Device;
    LineCounters lastCounters;     // counters at the last status query
    bool countersMissing = false;  // the driver keeps no error counters
    // Where the counters come from; tests put their own in place.
    int (*readCounters)(int fd, LineCounters& counters) = readKernelLineCounters;
};

inline bool platformIsOpen(const SerialHandle& handle) { return handle.fd >= 0; }
#elif defined(_WIN32)
}  // namespace hedlink
struct _COMSTAT;  // <windows.h>
namespace hedlink {

// The communications device opened by CreateFileA; null while closed.
struct SerialHandle {
    void* device = nullptr;
};

inline bool platformIsOpen(const SerialHandle& handle) { return handle.device != nullptr; }

// The open result for a failed CreateFileA: -3 for "file not found" (2) and "semaphore timeout" (121),
// -4 for every other system error.
int openFailureResult(unsigned long systemError);

// The conditions (kLine... bits) in the error bits and the status record that ClearCommError reports.
std::uint32_t conditionsFromCommStatus(unsigned long errors, const _COMSTAT& status);
#else
#error "hedlink has a serial transport for Linux and Windows only"
#endif

inline constexpr int kOpenedBaudRate = 9600;

// The descriptor named by "fd:N" (decimal digits only, no sign): N; -1 when `name` starts "fd:" but
// names no descriptor number; -2 when `name` does not start with "fd:".
int givenDescriptorNumber(const char* name);

// Opens and configures the device behind `name` (at 9600 baud). On Linux, "fd:N" takes descriptor
// N of this process, a connected stream socket or a terminal: it is duplicated (close-on-exec), the
// caller keeps its own. A socket has no line settings; a terminal gets them as a device does. The
// Windows side refuses "fd:" names (-4). 0; -3 not found or timed out;
// -4 other open error; -5 line settings not read or not accepted; -6 timeouts not accepted.
int platformOpen(SerialHandle& handle, const char* name);

// Sets the rate with 8N1. 0; -2 line settings not read; -3 settings not accepted.
int platformSetLine(SerialHandle& handle, int rate);

// The conditions that arose since the last query (kLine... bits), clearing them. 0; -1 the query failed.
int platformQueryConditions(SerialHandle& handle, std::uint32_t& conditions);

// Reads what is waiting, up to `capacity` bytes, without waiting: the count (0 if none); -1 on failure.
// The Windows side reads one byte per call.
long platformRead(SerialHandle& handle, std::uint8_t* buffer, std::size_t capacity);

// Writes one byte: 1; -1 on failure.
int platformWrite(SerialHandle& handle, std::uint8_t byte);

void platformClose(SerialHandle& handle);

}  // namespace hedlink
