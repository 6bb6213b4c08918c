// The headset simulator started by the end-to-end tests in their current folder, where it makes
// ports/COM<n>.
#pragma once

#include <chrono>
#include <filesystem>
#include <string>

#include "child_process.h"
#include "wait_until.h"

namespace stillpoint::e2e_test {

// Waits (at most 20 s) until the simulator `child` has made the link ports/COM<comPort>; false when it
// ended or the time ran out first.
inline bool simulatorReady(test_support::ChildProcess& child, int comPort = 1) {
    const std::filesystem::path link = "ports/COM" + std::to_string(comPort);
    const auto linked = [&] {
        std::error_code error;
        return std::filesystem::symlink_status(link, error).type() != std::filesystem::file_type::not_found;
    };
    return child.started() &&
           test_support::waitUntil([&] { return linked() || !child.running(); }, std::chrono::seconds(20),
                                   std::chrono::milliseconds(10)) &&
           linked();
}

}  // namespace stillpoint::e2e_test
