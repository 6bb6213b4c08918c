// Data rows of good packets into the value table (and the data log).
#pragma once

#include <cstdint>

#include "connection.h"

namespace hedlink {

// The RowHandler installed by HL_Connect and HL_SetDataFormat; `user` is the HlConnection.
// Only rows of extended-code level 0 are decoded. Codes 0x80, 0x85 and 0x86 take a fixed number of
// value bytes (2, 12, 2) whatever the row's length; when those bytes would reach past the received
// payload, the row is dropped whole (nothing stored, nothing logged), as splitRows drops rows that
// reach past the payload. Rows 0x81 and 0x83 store at most eight values (types 5 to 12); further
// values appear in the data log only.
void decodeRow(std::uint8_t level, std::uint8_t code, std::uint8_t valueLength, const std::uint8_t* value, void* user);

// Stores a value and sets its status flag.
inline void storeValue(HlConnection& c, int type, float v) {
    c.value[type].store(v, std::memory_order_relaxed);
    c.status[type].store(1, std::memory_order_release);
}

inline bool valueStatus(const HlConnection& c, int type) { return c.status[type].load(std::memory_order_acquire) != 0; }

inline void clearAllStatus(HlConnection& c) {
    for (auto& flag : c.status) flag.store(0, std::memory_order_relaxed);
}

}  // namespace hedlink
