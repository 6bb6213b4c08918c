// The first-byte allowance: a link whose device opens before its radio link is up.
//
// A Bluetooth link (an RFCOMM serial port, a Bluetooth socket) opens at once and sets its radio link
// up afterwards, often in 1 to 5 s, sometimes nearly 10 s. Such a link is given up to
// kFirstByteAllowanceMs for its first byte before anything else happens to it: before the search's
// settle time and read, and before a reconnected session's packet reader starts (so the watchdog's
// count of a quiet headset before the first second begins only after it). The search and the
// reconnect use the same allowance; a headset reached through the Bluetooth service waits for its
// first byte the same way, with what is left of its connect time (bluetooth_connection.h).
#pragma once

#include <cstdint>
#include <stop_token>

#include "port_data_wait.h"
#include "serial_port_lookup.h"
#include "session_ports.h"

namespace stillpoint {

inline constexpr int kFirstByteAllowanceMs = 10000;

// True for a link that needs first-byte time.
inline bool needsFirstByteTime(const SerialPortEntry& port) { return port.bluetooth; }

// Waits until the first byte arrives on `wait`'s link, at most `allowanceMs` measured on `clock`;
// looks at `stop` at least every 100 ms. True when a byte came, false when the allowance ran out or a
// stop was requested. A Bluetooth socket passes what is left of its connect time instead.
bool awaitFirstByte(PortDataWait& wait, SessionClock& clock, std::stop_token stop,
                    std::int64_t allowanceMs = kFirstByteAllowanceMs);

}  // namespace stillpoint
