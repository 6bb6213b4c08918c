// The library clock and its sleep.
#pragma once

#include <cstdint>

namespace qmx {

// Milliseconds of a monotonic clock; only differences of two readings mean anything.
uint64_t now();

void sleepMs(unsigned milliseconds);

}  // namespace qmx
