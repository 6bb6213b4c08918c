/*
 * A flag guarded by a mutex, with a condition variable that wakes one waiter per release.
 */
#include "binary_semaphore.h"

namespace qmx {

void BinarySemaphore::acquire() {
    std::unique_lock lock(mutex_);
    freed_.wait(lock, [this] { return free_; });
    free_ = false;
}

void BinarySemaphore::release() {
    {
        std::lock_guard lock(mutex_);
        free_ = true;
    }
    freed_.notify_one();
}

}  // namespace qmx
