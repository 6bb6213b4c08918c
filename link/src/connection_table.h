// The connection table: 128 slots, each empty or owning one HlConnection; the slot index is the id.
#pragma once

#include "connection.h"

namespace hedlink {

inline constexpr int kConnectionSlots = 128;

// The connection of a valid id; null for an id outside 0..127 or an empty slot.
HlConnection* findConnection(int id);

// Takes the lowest empty slot for a new zero-filled connection: the id; -1 table full; -2 no memory.
int addConnection();

// Empties the slot and returns the connection it held (null if it was empty); the caller frees it.
HlConnection* removeConnection(int id);

}  // namespace hedlink
