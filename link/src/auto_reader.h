// A periodic ticker thread: calls a function every period until stopped. Stopping waits for a
// running tick to finish. start and stop are called from one controlling thread at a time.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace hedlink {

class AutoReader {
public:
    using Tick = void (*)(void* user);

    AutoReader() = default;
    AutoReader(const AutoReader&) = delete;
    AutoReader& operator=(const AutoReader&) = delete;
    ~AutoReader() { stop(); }

    // Starts ticking; false if the thread could not be started (or already runs).
    bool start(Tick tick, void* user, std::chrono::microseconds period);
    // Stops ticking and waits for the thread; false if it could not be joined. Does nothing when
    // not running.
    bool stop();
    bool running() const { return thread_.joinable(); }

private:
    void run(Tick tick, void* user, std::chrono::microseconds period);

    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopRequested_ = false;
};

}  // namespace hedlink
