/*
 * Serves session timing from the system clock; sleepMs() blocks the calling thread, and zero or
 * negative times return at once.
 */
#include "system_session_clock.h"

#include <chrono>
#include <ctime>
#include <thread>

namespace stillpoint {

void SystemSessionClock::sleepMs(int milliseconds) {
    if (milliseconds > 0) std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

SessionClock::LocalTime SystemSessionClock::localNow() {
    const std::time_t now = std::time(nullptr);
    std::tm t{};
    localtime_r(&now, &t);
    // tm counts years from 1900 and months from 0, so 124 and 0 become 2024 and 1.
    return {t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec};
}

int SystemSessionClock::utcSecond() {
    const std::time_t now = std::time(nullptr);
    std::tm t{};
    gmtime_r(&now, &t);
    // A leap second may be given as 60, which becomes 0.
    return t.tm_sec % 60;
}

}  // namespace stillpoint
