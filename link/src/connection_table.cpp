#include "connection_table.h"

#include <new>

namespace hedlink {
namespace {

// Trivially destructible, so nothing runs at process exit while a ticker may still read a slot.
std::atomic<HlConnection*> slots[kConnectionSlots];
std::mutex tableLock;  // taken by adding and removing only; lookups read the slot atomically

}  // namespace

HlConnection* findConnection(int id) {
    if (id < 0 || id >= kConnectionSlots) return nullptr;
    return slots[id].load(std::memory_order_acquire);
}

int addConnection() {
    std::lock_guard lock(tableLock);
    for (int id = 0; id < kConnectionSlots; ++id) {
        if (slots[id].load(std::memory_order_relaxed) != nullptr) continue;
        HlConnection* connection = new (std::nothrow) HlConnection();
        if (connection == nullptr) return -2;
        slots[id].store(connection, std::memory_order_release);
        return id;
    }
    return -1;
}

HlConnection* removeConnection(int id) {
    if (id < 0 || id >= kConnectionSlots) return nullptr;
    std::lock_guard lock(tableLock);
    return slots[id].exchange(nullptr, std::memory_order_acq_rel);
}

}  // namespace hedlink
