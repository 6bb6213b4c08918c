// The sixteen exported functions: id checks, locking and the mapping of internal results to the
// public codes. No exception leaves this file.
#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "connection_table.h"
#include "hedlink.h"
#include "logs.h"
#include "packet_reader.h"
#include "row_decoder.h"

using namespace hedlink;

namespace {

constexpr int kVersion = 2;
constexpr auto kAutoReadPeriod = std::chrono::milliseconds(1);

bool isKnownFormat(int format) { return format == HL_SOURCE_SERIAL || format == HL_SOURCE_FILE; }

void resetParserFor(HlConnection& c) { resetParser(c.parser, decodeRow, &c); }

void closeSources(HlConnection& c) {
    if (serialIsOpen(c.serial)) serialClose(c.serial);
    c.fileSource.close();
}

// A bad argument to a value getter ends the process.
HlConnection& connectionOrExit(int id, int type) {
    HlConnection* c = findConnection(id);
    if (c == nullptr) {
        std::fprintf(stderr, "ERROR: Invalid connectionId to HL_GetValue(): %d\n", id);
        std::exit(1);
    }
    // As unsigned, a negative type becomes a huge number, so this one comparison refuses both -1
    // and 49.
    if (static_cast<unsigned>(type) >= static_cast<unsigned>(kValueTypes)) {
        std::fprintf(stderr, "ERROR: Invalid dataType to HL_GetValue(): %d\n", type);
        std::exit(1);
    }
    return *c;
}

// The caller holds ioLock. The source is checked before the rate, so with a file open even an
// unsupported rate gives -4.
int setBaudrate(HlConnection& c, int rate) {
    if (c.fileSource.isOpen()) return -4;
    if (!isSupportedBaudRate(rate)) return -2;
    return serialSetBaud(c.serial, rate) == 0 ? 0 : -3;
}

// Call this without holding ioLock: stopping waits for a running tick, and that tick may itself be
// waiting for ioLock to read. Having nothing to stop counts as success.
bool stopAutoRead(HlConnection& c) {
    std::lock_guard control(c.autoReadControl);
    if (!c.autoReadOn.load()) return true;
    bool stopped = c.autoReadTimer.stop();
    c.autoReadOn.store(0);
    return stopped;
}

}  // namespace

extern "C" {

int HL_GetVersion(void) { return kVersion; }

int HL_GetNewConnectionId(void) {
    // An exception must not cross the C interface, so whatever is thrown while adding is reported
    // as -2.
    try {
        return addConnection();
    } catch (...) {
        return -2;
    }
}

int HL_SetStreamLog(int connectionId, const char* fileName) {
    HlConnection* c = findConnection(connectionId);
    if (c == nullptr) return -1;
    // The reads use the logs under this same lock, so a log is not replaced in the middle of a
    // read.
    std::lock_guard lock(c->ioLock);
    return openLog(c->streamLog, fileName);
}

int HL_SetDataLog(int connectionId, const char* fileName) {
    HlConnection* c = findConnection(connectionId);
    if (c == nullptr) return -1;
    std::lock_guard lock(c->ioLock);
    return openLog(c->dataLog, fileName);
}

int HL_WriteStreamLog(int connectionId, int insertTimestamp, const char* text) {
    HlConnection* c = findConnection(connectionId);
    if (c == nullptr) return -1;
    std::lock_guard lock(c->ioLock);
    if (c->streamLog == nullptr) return -2;
    streamLogText(c->streamLog, insertTimestamp != 0, text);
    return 0;
}

int HL_WriteDataLog(int connectionId, int insertTimestamp, const char* text) {
    HlConnection* c = findConnection(connectionId);
    if (c == nullptr) return -1;
    std::lock_guard lock(c->ioLock);
    if (c->dataLog == nullptr) return -2;
    dataLogText(c->dataLog, insertTimestamp != 0, text);
    return 0;
}

int HL_Connect(int connectionId, const char* portName, int baudRate, int format) {
    HlConnection* c = findConnection(connectionId);
    if (c == nullptr) return -1;
    // Checked before anything is touched, so a refused format leaves the current source and the
    // parser as they were.
    if (!isKnownFormat(format)) return -4;
    // A running ticker is not stopped here; its reads wait on this lock until the new source is in
    // place.
    std::lock_guard lock(c->ioLock);
    resetParserFor(*c);
    closeSources(*c);  // a connection holds one source at a time
    if (format == HL_SOURCE_FILE) return c->fileSource.open(portName) ? 0 : -2;
    // The previous source is already closed by now, so a failed open leaves the connection with no
    // source.
    if (serialOpen(c->serial, portName) != 0) return -2;
    // The separate codes of setBaudrate collapse into one: an unsupported 19200 gives -2 there and
    // -3 here.
    return setBaudrate(*c, baudRate) == 0 ? 0 : -3;
}

int HL_ReadPackets(int connectionId, int packetCount) {
    HlConnection* c = findConnection(connectionId);
    if (c == nullptr) return -1;
    // Held for the whole read, so a caller's read and a tick take turns and do not mix their bytes
    // in the parser.
    std::lock_guard lock(c->ioLock);
    return readPackets(*c, packetCount);
}

int HL_GetValueStatus(int connectionId, int dataType) {
    HlConnection& c = connectionOrExit(connectionId, dataType);
    return valueStatus(c, dataType) ? 1 : 0;
}

float HL_GetValue(int connectionId, int dataType) {
    HlConnection& c = connectionOrExit(connectionId, dataType);
    // The flag is cleared before the value is loaded. In the other order, a value stored between
    // the two steps would lose its flag without having been returned.
    c.status[dataType].store(0, std::memory_order_relaxed);
    return c.value[dataType].load(std::memory_order_acquire);
}

int HL_SendByte(int connectionId, int byte) {
    HlConnection* c = findConnection(connectionId);
    if (c == nullptr) return -1;
    std::lock_guard lock(c->ioLock);
    if (c->fileSource.isOpen()) return -2;
    // Only the low eight bits are sent: 0x141 goes out as 0x41, and -1 as 0xFF.
    return serialWriteByte(&c->serial, static_cast<std::uint8_t>(byte & 0xFF)) == 1 ? 0 : -3;
}

int HL_SetBaudrate(int connectionId, int baudRate) {
    HlConnection* c = findConnection(connectionId);
    if (c == nullptr) return -1;
    std::lock_guard lock(c->ioLock);
    return setBaudrate(*c, baudRate);
}

// The format is checked but not stored: the open source stays as it is and only the parser is
// reset. Changing the source takes HL_Connect.
int HL_SetDataFormat(int connectionId, int format) {
    HlConnection* c = findConnection(connectionId);
    if (c == nullptr) return -1;
    if (!isKnownFormat(format)) return -2;
    std::lock_guard lock(c->ioLock);
    resetParserFor(*c);
    return 0;
}

int HL_EnableAutoRead(int connectionId, int enable) {
    HlConnection* c = findConnection(connectionId);
    if (c == nullptr) return -1;
    if (enable != 0) {
        // Held across both the test and the start, so two threads enabling at once cannot both
        // start a ticker; the second finds the flag set and returns 0.
        std::lock_guard control(c->autoReadControl);
        if (c->autoReadOn.load()) return 0;
        if (!c->autoReadTimer.start(autoReadTick, c, kAutoReadPeriod)) return -2;
        c->autoReadOn.store(1);
        return 0;
    }
    return stopAutoRead(*c) ? 0 : -3;
}

void HL_Disconnect(int connectionId) {
    HlConnection* c = findConnection(connectionId);
    if (c == nullptr) return;
    // Must come before ioLock is taken, or a tick waiting for that lock and this call waiting for
    // that tick would block each other.
    stopAutoRead(*c);
    std::lock_guard lock(c->ioLock);
    closeSources(*c);
}

void HL_FreeConnection(int connectionId) {
    HlConnection* c = findConnection(connectionId);
    if (c == nullptr) return;
    // The ticker holds a raw pointer to the connection, so it is stopped before the logs are
    // closed and the object is deleted.
    HL_Disconnect(connectionId);
    {
        // The inner scope releases ioLock before the delete below, because destroying a locked
        // mutex is undefined behaviour.
        std::lock_guard lock(c->ioLock);
        closeLog(c->streamLog);
        closeLog(c->dataLog);
    }
    // The slot is emptied before the object is destroyed, so a later lookup gets null, and the id
    // can be handed out again.
    delete removeConnection(connectionId);
}

}  // extern "C"
