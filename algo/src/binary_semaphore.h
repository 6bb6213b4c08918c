// A semaphore whose count is 0 or 1, used by the library as a lock.
#pragma once

#include <condition_variable>
#include <mutex>

namespace qmx {

// Created with count 1 (free). acquire() waits without a time limit until the count is 1 and takes it;
// release() gives it back (a release on a free semaphore leaves it free). Any thread may release.
class BinarySemaphore {
public:
    void acquire();
    void release();

private:
    std::mutex mutex_;
    std::condition_variable freed_;
    bool free_ = true;
};

}  // namespace qmx
