// Stand-ins for the window's services in tests: sound, clock, headset and the fake algorithm library.
#pragma once

#include <dlfcn.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "headset_connector.h"
#include "session_ports.h"

namespace stillpoint::testing {

class RecordingSound final : public SoundOutput {
public:
    void playOnce(const std::string& path) override { add("once " + path); }
    void playLooping(const std::string& path) override { add("loop " + path); }
    void stopAll() override { add("stop"); }
    void setVolume(std::uint16_t level) override { add("volume " + std::to_string(level)); }
    std::vector<std::string> calls() {
        std::lock_guard<std::mutex> lock(mutex_);
        return calls_;
    }
    void clear() {
        std::lock_guard<std::mutex> lock(mutex_);
        calls_.clear();
    }

private:
    void add(std::string s) {
        std::lock_guard<std::mutex> lock(mutex_);
        calls_.push_back(std::move(s));
    }
    std::mutex mutex_;
    std::vector<std::string> calls_;
};

// Sleeps are counted, not waited.
class InstantClock final : public SessionClock {
public:
    void sleepMs(int ms) override { slept += ms; }
    LocalTime localNow() override { return {2024, 12, 31, 23, 59, 59}; }
    int utcSecond() override { return 42; }
    std::atomic<int> slept{0};
};

class FakeConnector final : public HeadsetConnector {
public:
    bool connectHeadset(std::stop_token) override {
        ++calls;
        return succeed;
    }
    int calls = 0;
    bool succeed = true;
};

class CountingHeadset final : public HeadsetControl {
public:
    void stopReader() override { ++stops; }
    void releaseConnection() override { ++releases; }
    int stops = 0;
    int releases = 0;
};

// The fake algorithm library's counters, reached through the copy the window loaded.
class FakeQmx {
public:
    explicit FakeQmx(const std::string& path) : handle_(dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL)) {
        if (handle_ != nullptr) {
            calls_ = reinterpret_cast<int (*)(const char*)>(dlsym(handle_, "fake_qmx_calls"));
            reset_ = reinterpret_cast<void (*)(int, int)>(dlsym(handle_, "fake_qmx_reset"));
            directory_ = reinterpret_cast<const char* (*)()>(dlsym(handle_, "fake_qmx_directory"));
        }
    }
    ~FakeQmx() {
        if (handle_ != nullptr) dlclose(handle_);
    }
    bool loaded() const { return calls_ != nullptr; }
    int calls(const char* name) const { return calls_(name); }
    void reset(int initCode = 0, int startCode = 0) { reset_(initCode, startCode); }
    std::string directory() const { return directory_(); }

private:
    void* handle_;
    int (*calls_)(const char*) = nullptr;
    void (*reset_)(int, int) = nullptr;
    const char* (*directory_)() = nullptr;
};

}  // namespace stillpoint::testing
