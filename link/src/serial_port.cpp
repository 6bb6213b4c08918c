/*
 * Holds the platform-independent rules of the transport: argument checks, result codes, the chunk
 * buffer and the owned name. A port starts with serialOpen, which fills the record once the
 * platform part has succeeded. serialReadByte then hands out buffered bytes and turns to the
 * device only when none is left, while serialWriteByte goes straight to the device. serialClose
 * puts the record back to its closed state.
 */
#include "serial_port.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace hedlink {

bool isSupportedBaudRate(int rate) {
    switch (rate) {
        case 1200:
        case 2400:
        case 4800:
        case 9600:
        case 57600:
        case 115200: return true;
        default: return false;
    }
}

int givenDescriptorNumber(const char* name) {
    static constexpr char kPrefix[] = "fd:";
    if (std::strncmp(name, kPrefix, sizeof kPrefix - 1) != 0) return -2;
    const char* digits = name + sizeof kPrefix - 1;
    if (*digits == '\0') return -1;
    long long number = 0;
    for (const char* c = digits; *c != '\0'; ++c) {
        if (*c < '0' || *c > '9') return -1;
        number = number * 10 + (*c - '0');
        // Checked after each digit, so the product above can't overflow however long the name is:
        // "fd:2147483647" is accepted, "fd:2147483648" gives -1.
        if (number > INT_MAX) return -1;
    }
    return static_cast<int>(number);
}

int serialOpen(SerialPort& port, const char* name) {
    if (name == nullptr) return -3;
    int result = platformOpen(port.handle, name);
    if (result != 0) return result;
    port.baud = kOpenedBaudRate;
    port.pendingPosition = port.pendingEnd = 0;
    port.name = ::strdup(name);
    // serialIsOpen goes by the name, so without this close the port would count as closed while
    // the device stayed held.
    if (port.name == nullptr) {
        platformClose(port.handle);
        port.baud = 0;
        return -7;
    }
    return 0;
}

int serialSetBaud(SerialPort& port, int rate) {
    if (!platformIsOpen(port.handle)) return -2;
    if (!isSupportedBaudRate(rate)) return -4;
    int result = platformSetLine(port.handle, rate);
    if (result != 0) return result;
    // Stored only after the platform accepted the rate; after a failure the record keeps the
    // previous one.
    port.baud = rate;
    return 0;
}

int serialReadByte(SerialPort* port, std::uint8_t* buffer) {
    if (port == nullptr) return -1;
    if (buffer == nullptr) return -2;
    // Buffered bytes are handed out without a status query, so line conditions are reported only
    // when the next chunk is fetched.
    if (port->pendingPosition < port->pendingEnd) {
        std::fflush(stderr);
        buffer[0] = port->pending[port->pendingPosition++];
        buffer[1] = 0;
        return 1;
    }
    std::uint32_t conditions = 0;
    if (!platformIsOpen(port->handle) || platformQueryConditions(port->handle, conditions) != 0) return -4;
    writeLineConditions(stderr, conditions);
    std::fflush(stderr);
    long count = platformRead(port->handle, port->pending, sizeof port->pending);
    if (count < 0) return -3;
    buffer[1] = 0;
    if (count == 0) return 0;
    // The first byte goes out now, so the position starts at 1: a read of 3 bytes leaves two for
    // later calls. The count is at most 512 and fits the 16-bit field.
    port->pendingEnd = static_cast<std::uint16_t>(count);
    port->pendingPosition = 1;
    buffer[0] = port->pending[0];
    return 1;
}

int serialWriteByte(SerialPort* port, std::uint8_t byte) {
    if (port == nullptr) return -1;
    std::uint32_t ignored = 0;
    if (!platformIsOpen(port->handle) || platformQueryConditions(port->handle, ignored) != 0) return -4;
    return platformWrite(port->handle, byte) == 1 ? 1 : -3;
}

void serialClose(SerialPort& port) {
    platformClose(port.handle);
    port.baud = 0;
    port.pendingPosition = port.pendingEnd = 0;
    std::free(port.name);
    port.name = nullptr;
}

}  // namespace hedlink
