#include "pool_guards.h"

#include <atomic>
#include <new>

#include "file_pool.h"
#include "message_list.h"
#include "semaphore_pool.h"
#include "thread_pool.h"

namespace qmx {
namespace {

// Plain pointers and atomics only: the library's globals must stay valid until its unload hook has run,
// which comes after the destructors of static objects at process exit.
std::atomic<bool> ready{false};
BinarySemaphore* poolGuardSemaphore = nullptr;
BinarySemaphore* listGuardSemaphore = nullptr;

}  // namespace

bool setUpPools() {
    if (ready.load()) return false;
    poolGuardSemaphore = new (std::nothrow) BinarySemaphore;
    listGuardSemaphore = new (std::nothrow) BinarySemaphore;
    if (poolGuardSemaphore == nullptr || listGuardSemaphore == nullptr || !clearListSlots()) {
        delete poolGuardSemaphore;
        delete listGuardSemaphore;
        poolGuardSemaphore = listGuardSemaphore = nullptr;
        return false;
    }
    clearSemaphoreSlots();
    clearThreadSlots();
    clearFileSlots();
    ready.store(true);
    return true;
}

void tearDownPools() {
    if (!ready.load()) return;
    closeAllFiles();
    closeAllThreads();
    closeAllSemaphores();
    destroyAllLists();
    ready.store(false);
    delete poolGuardSemaphore;
    delete listGuardSemaphore;
    poolGuardSemaphore = listGuardSemaphore = nullptr;
}

bool poolsReady() { return ready.load(); }

BinarySemaphore& poolGuard() { return *poolGuardSemaphore; }

BinarySemaphore& listGuard() { return *listGuardSemaphore; }

}  // namespace qmx
