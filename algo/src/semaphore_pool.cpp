#include "semaphore_pool.h"

#include <atomic>
#include <new>

#include "binary_semaphore.h"
#include "pool_guards.h"

namespace qmx {
namespace {

struct SemaphoreSlot {
    std::atomic<bool> inUse{false};
    std::atomic<BinarySemaphore*> handle{nullptr};
};

SemaphoreSlot slots[kSemaphoreSlots];

// Wait and release do not take the pool guard: a slot index only reaches them after its creation.
BinarySemaphore* handleOf(int index)
{
    if (index < 0 || index >= kSemaphoreSlots || !slots[index].inUse.load())
        return nullptr;
    return slots[index].handle.load();
}

} // namespace

int semaphoreCreate(int* index)
{
    if (!poolsReady() || index == nullptr)
        return 3;
    GuardHold hold(poolGuard());
    for (int i = 0; i < kSemaphoreSlots; ++i) {
        if (slots[i].inUse.load())
            continue;
        auto* semaphore = new (std::nothrow) BinarySemaphore;
        if (semaphore == nullptr)
            return -1;
        slots[i].handle.store(semaphore);
        slots[i].inUse.store(true);
        *index = i;
        return 0;
    }
    return 4;
}

int semaphoreClose(int index)
{
    if (index < 0 || index >= kSemaphoreSlots || !poolsReady())
        return 1;
    GuardHold hold(poolGuard());
    if (!slots[index].inUse.load())
        return 1;
    slots[index].inUse.store(false);
    delete slots[index].handle.exchange(nullptr);
    return 0;
}

int semaphoreWait(int index)
{
    BinarySemaphore* semaphore = handleOf(index);
    if (semaphore == nullptr)
        return 1;
    semaphore->acquire();
    return 0;
}

int semaphoreRelease(int index)
{
    BinarySemaphore* semaphore = handleOf(index);
    if (semaphore == nullptr)
        return 1;
    semaphore->release();
    return 0;
}

int semaphoresInUse()
{
    int used = 0;
    for (const auto& slot : slots)
        used += slot.inUse.load() ? 1 : 0;
    return used;
}

void clearSemaphoreSlots()
{
    for (auto& slot : slots) {
        slot.inUse.store(false);
        slot.handle.store(nullptr);
    }
}

void closeAllSemaphores()
{
    for (int i = 0; i < kSemaphoreSlots; ++i)
        semaphoreClose(i);
}

} // namespace qmx
