/*
 * Waits on the calling thread and reads the system's wall clock, as local calendar fields or as a
 * bare UTC second, keeping nothing between calls.
 */
#include "system_session_clock.h"

#include <chrono>
#include <condition_variable>
#include <ctime>
#include <mutex>
#include <thread>

namespace stillpoint {

void SystemSessionClock::sleepMs(int milliseconds) {
    if (milliseconds > 0) std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

bool SystemSessionClock::sleepUnlessStopped(int milliseconds, std::stop_token stop) {
    // Mutex and condition variable can be local because nothing notifies them: only the stop token
    // can end the wait early.
    std::mutex mutex;
    std::condition_variable_any wake;
    std::unique_lock lock(mutex);
    // The predicate never holds: only the time or the stop request ends the wait.
    wake.wait_for(lock, stop, std::chrono::milliseconds(milliseconds > 0 ? milliseconds : 0), [] { return false; });
    return !stop.stop_requested();
}

SessionClock::LocalTime SystemSessionClock::localNow() {
    const std::time_t now = std::time(nullptr);
    std::tm t{};
    localtime_r(&now, &t);
    return {t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec};
}

int SystemSessionClock::utcSecond() {
    const std::time_t now = std::time(nullptr);
    std::tm t{};
    gmtime_r(&now, &t);
    // tm_sec may be 60 in a leap second; the remainder turns that into 0, keeping the result
    // within 0-59.
    return t.tm_sec % 60;
}

}  // namespace stillpoint
