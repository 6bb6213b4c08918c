#pragma once
// The built headset-sim run as a child process in a given folder, with its output captured in files.

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "child_process.h"
#include "temp_folder.h"
#include "wait_until.h"

namespace headsetsim::tools_test {

using stillpoint::test_support::InFolder;
using stillpoint::test_support::TempFolder;

// Polls `condition` until it holds or `limit` passes.
template <typename Condition>
bool waitFor(Condition condition, std::chrono::milliseconds limit = std::chrono::seconds(20)) {
    return stillpoint::test_support::waitUntil(condition, limit, std::chrono::milliseconds(10));
}

class SimProcess {
public:
    SimProcess(const std::vector<std::string>& args, const std::filesystem::path& folder)
        : out_(folder / ("sim-out-" + std::to_string(counter()))),
          err_(folder / ("sim-err-" + std::to_string(counter()))),
          child_(HEADSET_SIM_BINARY, {.arguments = args, .folder = folder, .output = out_, .errors = err_}) {
        ++counter();
    }

    void sendSignal(int signal) { child_.signal(signal); }
    bool running() { return child_.running(); }

    // The exit status (128 + the signal's number when a signal ended it), or nothing if the process is
    // still running after `limit`.
    std::optional<int> waitExit(std::chrono::milliseconds limit = std::chrono::seconds(20)) {
        return child_.wait(limit);
    }

    std::string out() const { return stillpoint::test_support::readFile(out_); }
    std::string err() const { return stillpoint::test_support::readFile(err_); }

    // The first complete line of standard output, waiting for it.
    std::optional<std::string> firstLine(std::chrono::milliseconds limit = std::chrono::seconds(20)) {
        std::string text;
        if (!waitFor([&] { return (text = out()).find('\n') != std::string::npos || !running(); }, limit))
            return std::nullopt;
        const auto end = text.find('\n');
        if (end == std::string::npos) return std::nullopt;
        return text.substr(0, end);
    }

private:
    static int& counter() {
        static int n = 0;
        return n;
    }

    std::filesystem::path out_, err_;
    stillpoint::test_support::ChildProcess child_;
};

inline bool linkExists(const std::filesystem::path& link) {
    struct stat info {};
    return ::lstat(link.c_str(), &info) == 0;
}

}  // namespace headsetsim::tools_test
