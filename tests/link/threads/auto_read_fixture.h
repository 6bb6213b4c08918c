// Shared by the auto-read tests: a fixture that starts and ends with an empty connection table, and a
// bounded wait for a condition.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

#include "hedlink.h"
#include "test_support.h"

namespace hltest {

inline bool eventually(const std::function<bool()>& condition) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

class AutoRead : public ::testing::Test {
protected:
    void SetUp() override { freeAll(); }
    void TearDown() override { freeAll(); }
    static void freeAll() {
        for (int id = 0; id < 128; ++id) HL_FreeConnection(id);
    }
    TempDir dir;
};

inline Bytes meditation(std::uint8_t value) { return framePacket({0x05, value}); }

}  // namespace hltest
