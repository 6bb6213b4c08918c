/*
 * Keeps the running threads in a fixed table and names them by index. threadStart() and
 * threadClose() change the table under the pool guard, while the wait for a thread to end happens
 * outside it. closeAllThreads() empties the table by closing slot after slot.
 */
#include "thread_pool.h"

#include "pool_guards.h"
#include "slot_pool.h"
#include "system_thread.h"

namespace qmx {
namespace {

constinit SlotPool<SystemThread*, kThreadSlots> threadSlots;

}  // namespace

int threadStart(ThreadRoutine routine, int* index) {
    if (!poolsReady() || routine == nullptr || index == nullptr) return 3;
    GuardHold hold(poolGuard());
    const int claimed = threadSlots.claim([routine] { return startSystemThread(routine); });
    if (claimed == threadSlots.kMakeFailed) return -1;
    if (claimed == threadSlots.kAllTaken) return 4;
    *index = claimed;
    return 0;
}

int threadClose(int index) {
    if (!threadSlots.validIndex(index) || !poolsReady()) return 1;
    SystemThread* thread = nullptr;
    {
        GuardHold hold(poolGuard());
        // An empty slot gives null and ends in 1, so closeAllThreads() can try each index.
        thread = threadSlots.release(index);
        if (thread == nullptr) return 1;
    }
    // Waited for outside the guard: the thread may still be returning from its routine.
    closeSystemThread(thread);
    return 0;
}

int threadsInUse() { return threadSlots.inUse(); }

void clearThreadSlots() { threadSlots.clear(); }

void closeAllThreads() {
    for (int i = 0; i < kThreadSlots; ++i) threadClose(i);
}

}  // namespace qmx
