// Shared by the auto-read tests: a fixture that starts and ends with an empty connection table, and a
// bounded wait for a condition.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>

#include "hedlink.h"
#include "test_support.h"
#include "wait_until.h"

namespace hedlink::link_test {

inline bool eventually(const std::function<bool()>& condition) {
    return stillpoint::test_support::waitUntil(condition, std::chrono::seconds(10), std::chrono::milliseconds(1));
}

class AutoRead : public ::testing::Test {
protected:
    void SetUp() override { freeAll(); }
    void TearDown() override { freeAll(); }
    static void freeAll() {
        for (int id = 0; id < 128; ++id) HL_FreeConnection(id);
    }
    TempFolder dir;
};

inline Bytes meditation(std::uint8_t value) { return framePacket({0x05, value}); }

}  // namespace hedlink::link_test
