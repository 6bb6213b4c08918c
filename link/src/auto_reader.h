// A periodic ticker: calls a function every period until stopped. Stopping waits for a running tick
// to finish. start and stop are called from one controlling thread at a time. One implementation per
// system: a thread of its own (auto_reader.cpp), the system's multimedia timer on Windows
// (auto_reader_windows.cpp).
#pragma once

#include <chrono>
#if !defined(_WIN32)
#include <condition_variable>
#include <mutex>
#include <thread>
#endif

namespace hedlink {

class AutoReader {
public:
    using Tick = void (*)(void* user);

    AutoReader() = default;
    AutoReader(const AutoReader&) = delete;
    AutoReader& operator=(const AutoReader&) = delete;
    ~AutoReader() { stop(); }

    // Starts ticking; false if the ticker could not be started (or already runs).
    bool start(Tick tick, void* user, std::chrono::microseconds period);
    // Stops ticking and waits for a running tick; false if the system could not stop it. Does
    // nothing when not running.
    bool stop();
#if defined(_WIN32)
    bool running() const { return timerId_ != 0; }
    // One tick; called on the timer's thread.
    void tickOnce() { tick_(user_); }

private:
    unsigned timerId_ = 0;  // the multimedia timer; 0 while stopped
    Tick tick_ = nullptr;
    void* user_ = nullptr;
#else
    bool running() const { return thread_.joinable(); }

private:
    void run(Tick tick, void* user, std::chrono::microseconds period);

    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopRequested_ = false;
#endif
};

}  // namespace hedlink
