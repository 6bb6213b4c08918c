#include "thread_pool.h"

#include "pool_guards.h"
#include "slot_pool.h"
#include "system_thread.h"

namespace qmx {
namespace {

constinit SlotPool<SystemThread*, kThreadSlots> slots;

}  // namespace

int threadStart(ThreadRoutine routine, int* index) {
    if (!poolsReady() || routine == nullptr || index == nullptr) return 3;
    GuardHold hold(poolGuard());
    const int claimed = slots.claim([routine] { return startSystemThread(routine); });
    if (claimed == slots.kMakeFailed) return -1;
    if (claimed == slots.kAllTaken) return 4;
    *index = claimed;
    return 0;
}

int threadClose(int index) {
    if (!slots.validIndex(index) || !poolsReady()) return 1;
    SystemThread* thread = nullptr;
    {
        GuardHold hold(poolGuard());
        thread = slots.release(index);
        if (thread == nullptr) return 1;
    }
    // Waited for outside the guard: the thread may still be returning from its routine.
    closeSystemThread(thread);
    return 0;
}

int threadsInUse() { return slots.inUse(); }

void clearThreadSlots() { slots.clear(); }

void closeAllThreads() {
    for (int i = 0; i < kThreadSlots; ++i) threadClose(i);
}

}  // namespace qmx
