// The read loop behind HL_ReadPackets and the auto-read ticker.
#pragma once

#include "connection.h"

namespace hedlink {

// Clears every status flag, then takes bytes from the file source (or the serial port), logs them
// and feeds them to the parser until `count` good packets have arrived (-1: no limit). The number of
// good packets; -2 no byte was waiting; -3 read error or end of the file source. Called with the
// connection's ioLock held.
int readPackets(HlConnection& c, int count);

// One tick of auto-read: readPackets(c, -1) under the connection's lock. `user` is the HlConnection.
void autoReadTick(void* user);

}  // namespace hedlink
