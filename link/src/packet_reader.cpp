/*
 * Moves bytes from a file source or serial port into the packet parser and counts the good
 * packets. The decoded values do not come back through the result: the parser's row handler deals
 * with them along the way. A file without a stream log takes the faster route in runs, since only
 * the stream log needs to see bytes singly.
 */
#include "packet_reader.h"

#include "logs.h"
#include "row_decoder.h"

namespace hedlink {

namespace {

// A file source without a stream log: the bytes read ahead go through the parser in runs.
int readFileInRuns(HlConnection& c, int count) {
    int good = 0;
    while (count == -1 || good < count) {
        std::size_t available = 0;
        const std::uint8_t* bytes = c.fileSource.ahead(available);
        if (available == 0) return -3;  // the end of the file, or a read error
        // The limit passed is what is still missing, so parsing stops at the last packet wanted
        // and only the bytes used are taken.
        c.fileSource.take(pushBytes(c.parser, bytes, available, count == -1 ? -1 : count - good, good));
    }
    return good;
}

}  // namespace

int readPackets(HlConnection& c, int count) {
    clearAllStatus(c);
    if (count == 0 || count < -1) return 0;
    if (c.fileSource.isOpen() && c.streamLog == nullptr) return readFileInRuns(c, count);
    int good = 0;
    bool gotByte = false;
    while (count == -1 || good < count) {
        std::uint8_t byte[2];
        if (c.fileSource.isOpen()) {
            if (!c.fileSource.next(byte[0])) return -3;
        } else {
            int r = serialReadByte(&c.serial, byte);
            if (r < 0) return -3;
            // An idle port ends even an unlimited read. Bytes that completed no packet give 0, not
            // -2, and the parser keeps its partial packet for the next call.
            if (r == 0) return gotByte ? good : -2;
        }
        if (c.streamLog != nullptr) {
            if (!gotByte) streamLogOpenLine(c.streamLog);
            streamLogByte(c.streamLog, byte[0]);
        }
        gotByte = true;
        if (pushByte(c.parser, byte[0]) == kPacketGood) ++good;
    }
    if (c.streamLog != nullptr) std::fflush(c.streamLog);
    return good;
}

void autoReadTick(void* user) {
    HlConnection& c = *static_cast<HlConnection*>(user);
    std::lock_guard lock(c.ioLock);
    readPackets(c, -1);
}

}  // namespace hedlink
