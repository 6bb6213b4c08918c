/*
 * Runs the tick on a worker thread that sleeps on a condition variable until the next deadline or
 * a stop request, whichever comes first.
 */
#include "auto_reader.h"

#include <system_error>

namespace hedlink {

bool AutoReader::start(Tick tick, void* user, std::chrono::microseconds period) {
    if (thread_.joinable()) return false;
    {
        std::lock_guard lock(mutex_);
        // Clears the request left by an earlier stop; otherwise the new thread would end before
        // its first tick.
        stopRequested_ = false;
    }
    try {
        thread_ = std::thread(&AutoReader::run, this, tick, user, period);
    } catch (const std::system_error&) {
        return false;
    }
    return true;
}

bool AutoReader::stop() {
    if (!thread_.joinable()) return true;
    {
        std::lock_guard lock(mutex_);
        stopRequested_ = true;
    }
    wake_.notify_all();
    try {
        thread_.join();
    } catch (const std::system_error&) {
        return false;
    }
    return true;
}

void AutoReader::run(Tick tick, void* user, std::chrono::microseconds period) {
    using Clock = std::chrono::steady_clock;
    auto next = Clock::now() + period;
    std::unique_lock lock(mutex_);
    while (!wake_.wait_until(lock, next, [this] { return stopRequested_; })) {
        // The lock is released during the tick, so stop can set its request meanwhile and the next
        // wait sees it.
        lock.unlock();
        tick(user);
        lock.lock();
        // A tick that ran long does not cause a burst of catch-up ticks.
        next += period;
        auto now = Clock::now();
        if (next < now) next = now;
    }
}

}  // namespace hedlink
