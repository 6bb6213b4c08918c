#include "system_session_clock.h"

#include <chrono>
#include <ctime>
#include <thread>

namespace stillpoint {

void SystemSessionClock::sleepMs(int milliseconds) {
    if (milliseconds > 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
    }
}

SessionClock::LocalTime SystemSessionClock::localNow() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec};
}

int SystemSessionClock::utcSecond() {
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    return utc.tm_sec % 60;  // a leap second (60) counts as 0
}

}  // namespace stillpoint
