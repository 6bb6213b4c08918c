// A fixed number of slots named by index, each free or holding one handle: the library's semaphore,
// thread and file pools are each one of these.
//
// claim and release change slots and run under the pool guard (pool_guards.h), which the caller holds.
// A slot's state and handle are atomic, so find and inUse may also run without the guard (the
// semaphore pool waits and releases without it: an index only reaches those after its creation).
#pragma once

#include <atomic>

namespace qmx {

template <typename Handle, int Slots>
class SlotPool {
public:
    static constexpr int kMakeFailed = -1;  // claim: the handle could not be made
    static constexpr int kAllTaken = -2;    // claim: every slot is in use

    // Puts the handle that make() returns into the first free slot and answers its index; kMakeFailed
    // when make() answers null (no slot is taken), kAllTaken when no slot is free (make() is not called).
    template <typename Make>
    int claim(Make make) {
        for (int i = 0; i < Slots; ++i) {
            if (slots_[i].inUse.load()) continue;
            Handle handle = make();
            if (handle == nullptr) return kMakeFailed;
            slots_[i].handle.store(handle);
            slots_[i].inUse.store(true);
            return i;
        }
        return kAllTaken;
    }

    // The handle of a slot in use; null for an index out of range or a free slot.
    Handle find(int index) const {
        if (!validIndex(index) || !slots_[index].inUse.load()) return nullptr;
        return slots_[index].handle.load();
    }

    // Frees a slot in use and hands its handle back to be closed; null (and nothing changes) for an
    // index out of range or a free slot.
    Handle release(int index) {
        if (!validIndex(index) || !slots_[index].inUse.load()) return nullptr;
        slots_[index].inUse.store(false);
        return slots_[index].handle.exchange(nullptr);
    }

    int inUse() const {
        int used = 0;
        for (const Slot& slot : slots_) used += slot.inUse.load() ? 1 : 0;
        return used;
    }

    // Every slot free, whatever it held (the pool set-up and tear-down only).
    void clear() {
        for (Slot& slot : slots_) {
            slot.inUse.store(false);
            slot.handle.store(nullptr);
        }
    }

    static constexpr bool validIndex(int index) { return index >= 0 && index < Slots; }

private:
    struct Slot {
        std::atomic<bool> inUse{false};
        std::atomic<Handle> handle{nullptr};
    };
    Slot slots_[Slots];
};

}  // namespace qmx
