/*
 * Hands out binary semaphores by slot index. Creating and closing change the slots under the pool
 * guard, while waiting and releasing only look a slot up and then work on its semaphore.
 */
#include "semaphore_pool.h"

#include <new>

#include "binary_semaphore.h"
#include "pool_guards.h"
#include "slot_pool.h"

namespace qmx {
namespace {

// Initialised at compile time, so the pool does not depend on the order in which static objects
// are constructed.
constinit SlotPool<BinarySemaphore*, kSemaphoreSlots> semaphoreSlots;

}  // namespace

int semaphoreCreate(int* index) {
    // poolsReady() has to be tested before the guard is taken: poolGuard() dereferences a pointer
    // that is null until setUpPools() has run.
    if (!poolsReady() || index == nullptr) return 3;
    GuardHold hold(poolGuard());
    const int claimed = semaphoreSlots.claim([] { return new (std::nothrow) BinarySemaphore; });
    if (claimed == semaphoreSlots.kMakeFailed) return -1;
    if (claimed == semaphoreSlots.kAllTaken) return 4;
    *index = claimed;
    return 0;
}

int semaphoreClose(int index) {
    if (!semaphoreSlots.validIndex(index) || !poolsReady()) return 1;
    GuardHold hold(poolGuard());
    // The slot is emptied before the delete, so later lookups of this index find nothing and a
    // second close answers 1.
    BinarySemaphore* semaphore = semaphoreSlots.release(index);
    if (semaphore == nullptr) return 1;
    delete semaphore;
    return 0;
}

// Wait and release do not take the pool guard: a slot index only reaches them after its creation.
int semaphoreWait(int index) {
    BinarySemaphore* semaphore = semaphoreSlots.find(index);
    if (semaphore == nullptr) return 1;
    semaphore->acquire();
    return 0;
}

int semaphoreRelease(int index) {
    BinarySemaphore* semaphore = semaphoreSlots.find(index);
    if (semaphore == nullptr) return 1;
    semaphore->release();
    return 0;
}

int semaphoresInUse() { return semaphoreSlots.inUse(); }

void clearSemaphoreSlots() { semaphoreSlots.clear(); }

void closeAllSemaphores() {
    // Free slots just answer 1. This must run while poolsReady() is still true, or each close
    // would be refused, and without the pool guard held, since semaphoreClose takes it.
    for (int i = 0; i < kSemaphoreSlots; ++i) semaphoreClose(i);
}

}  // namespace qmx
