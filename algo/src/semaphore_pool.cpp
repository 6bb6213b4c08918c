#include "semaphore_pool.h"

#include <new>

#include "binary_semaphore.h"
#include "pool_guards.h"
#include "slot_pool.h"

namespace qmx {
namespace {

constinit SlotPool<BinarySemaphore*, kSemaphoreSlots> slots;

}  // namespace

int semaphoreCreate(int* index) {
    if (!poolsReady() || index == nullptr) return 3;
    GuardHold hold(poolGuard());
    const int claimed = slots.claim([] { return new (std::nothrow) BinarySemaphore; });
    if (claimed == slots.kMakeFailed) return -1;
    if (claimed == slots.kAllTaken) return 4;
    *index = claimed;
    return 0;
}

int semaphoreClose(int index) {
    if (!slots.validIndex(index) || !poolsReady()) return 1;
    GuardHold hold(poolGuard());
    BinarySemaphore* semaphore = slots.release(index);
    if (semaphore == nullptr) return 1;
    delete semaphore;
    return 0;
}

// Wait and release do not take the pool guard: a slot index only reaches them after its creation.
int semaphoreWait(int index) {
    BinarySemaphore* semaphore = slots.find(index);
    if (semaphore == nullptr) return 1;
    semaphore->acquire();
    return 0;
}

int semaphoreRelease(int index) {
    BinarySemaphore* semaphore = slots.find(index);
    if (semaphore == nullptr) return 1;
    semaphore->release();
    return 0;
}

int semaphoresInUse() { return slots.inUse(); }

void clearSemaphoreSlots() { slots.clear(); }

void closeAllSemaphores() {
    for (int i = 0; i < kSemaphoreSlots; ++i) semaphoreClose(i);
}

}  // namespace qmx
