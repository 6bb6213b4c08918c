/*
 * Reads the steady clock in whole milliseconds, unaffected by changes to the system time, and puts
 * the calling thread to sleep.
 */
#include "library_clock.h"

#include <chrono>
#include <thread>

namespace qmx {

uint64_t now() {
    using namespace std::chrono;
    return static_cast<uint64_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

void sleepMs(unsigned milliseconds) { std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds)); }

}  // namespace qmx
