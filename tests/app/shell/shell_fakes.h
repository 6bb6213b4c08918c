// The fake algorithm library as the window tests reach it. (The fakes of the window's sound, clock,
// headset and connector are those of tests/support/port_fakes.h.)
#pragma once

#include <dlfcn.h>

#include <string>

namespace stillpoint::shell_test {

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

}  // namespace stillpoint::shell_test
