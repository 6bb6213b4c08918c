#include "thread_pool.h"

#include <atomic>

#include "pool_guards.h"
#include "system_thread.h"

namespace qmx {
namespace {

struct ThreadSlot {
    std::atomic<bool> inUse{false};
    SystemThread* handle = nullptr; // written and read under the pool guard
};

ThreadSlot slots[kThreadSlots];

} // namespace

int threadStart(ThreadRoutine routine, int* index)
{
    if (!poolsReady() || routine == nullptr || index == nullptr)
        return 3;
    GuardHold hold(poolGuard());
    for (int i = 0; i < kThreadSlots; ++i) {
        if (slots[i].inUse.load())
            continue;
        slots[i].handle = startSystemThread(routine);
        if (slots[i].handle == nullptr)
            return -1;
        slots[i].inUse.store(true);
        *index = i;
        return 0;
    }
    return 4;
}

int threadClose(int index)
{
    if (index < 0 || index >= kThreadSlots || !poolsReady())
        return 1;
    SystemThread* thread = nullptr;
    {
        GuardHold hold(poolGuard());
        if (!slots[index].inUse.load() || slots[index].handle == nullptr)
            return 1;
        thread = slots[index].handle;
        slots[index].handle = nullptr;
        slots[index].inUse.store(false);
    }
    // Waited for outside the guard: the thread may still be returning from its routine.
    closeSystemThread(thread);
    return 0;
}

int threadsInUse()
{
    int used = 0;
    for (const auto& slot : slots)
        used += slot.inUse.load() ? 1 : 0;
    return used;
}

void clearThreadSlots()
{
    for (auto& slot : slots) {
        slot.inUse.store(false);
        slot.handle = nullptr;
    }
}

void closeAllThreads()
{
    for (int i = 0; i < kThreadSlots; ++i)
        threadClose(i);
}

} // namespace qmx
