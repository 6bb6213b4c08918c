// Serial port transport: open and configure a port, read the incoming stream without ever waiting,
// write single bytes, and report line errors on standard error.
#pragma once

#include <cstdint>

#include "serial_platform.h"

namespace hedlink {

struct SerialPort {
    char* name = nullptr;  // owned copy of the opened name; the port is open exactly while it is held
    int baud = 0;          // 9600 after opening, the last rate set afterwards, 0 when closed
    SerialHandle handle;   // the platform's side of the open device

    // Bytes already taken from the device and not yet handed out. Reading in chunks changes no
    // result: a caller still gets the bytes one by one, and 0 only when none is left here or waiting.
    std::uint8_t pending[512] = {};
    std::uint16_t pendingPosition = 0;
    std::uint16_t pendingEnd = 0;
};

// 1200, 2400, 4800, 9600, 57600 or 115200.
bool isSupportedBaudRate(int rate);

inline bool serialIsOpen(const SerialPort& port) { return port.name != nullptr; }

// Opens `name` for exclusive use at 9600 baud 8N1, flow control as the port had it, reads that
// never wait, both queues purged. 0; -3 device not found or timed out; -4 other open error (one
// held by another opener included); -5 line settings not read or not accepted; -6 read timeouts not
// accepted; -7 name copy not allocated (the device is closed again).
int serialOpen(SerialPort& port, const char* name);

// 0; -2 line settings not read; -3 settings not accepted; -4 rate not in the list (nothing changes).
int serialSetBaud(SerialPort& port, int rate);

// Reports the line's conditions on standard error, flushes it, then reads at most one byte into
// buffer[0] and stores 0 in buffer[1]. 1 a byte was read; 0 none was waiting; -4 status query
// failed; -3 read failed; -1 no port record; -2 no buffer.
int serialReadByte(SerialPort* port, std::uint8_t* buffer);

// Clears the line's conditions without reporting them, then writes one byte. 1; -4 status query
// failed; -3 write failed; -1 no port record.
int serialWriteByte(SerialPort* port, std::uint8_t byte);

// Closes the device, sets the rate to 0 and frees the name copy. Only called while open.
void serialClose(SerialPort& port);

}  // namespace hedlink
