// Waiting in tests for something another thread or process does: the condition is polled until it
// holds or the deadline passes, never longer.
#pragma once

#include <chrono>
#include <thread>

namespace stillpoint::test_support {

// Polls `condition` every `interval` until it holds (true) or `limit` has passed (false). The
// condition is always asked once more at the deadline, so a slow last step is not missed.
template <typename Condition>
bool waitUntil(Condition&& condition, std::chrono::steady_clock::duration limit,
               std::chrono::steady_clock::duration interval = std::chrono::milliseconds(5)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        if (condition()) {
            return true;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            return condition();
        }
        std::this_thread::sleep_for(interval);
    }
}

}  // namespace stillpoint::test_support
