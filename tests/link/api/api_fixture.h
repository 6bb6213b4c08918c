// Base fixture of the tests against the exported interface: every test starts and ends with an
// empty connection table.
#pragma once

#include <gtest/gtest.h>

#include "hedlink.h"
#include "test_support.h"

namespace hedlink::link_test {

inline void freeAllConnections() {
    for (int id = 0; id < 128; ++id) HL_FreeConnection(id);
}

class HedlinkTest : public ::testing::Test {
protected:
    void SetUp() override { freeAllConnections(); }
    void TearDown() override { freeAllConnections(); }

    // A connection reading `bytes` from a file.
    int connectFile(const Bytes& bytes, const std::string& name = "stream.bin") {
        writeBytes(dir.file(name), bytes);
        int id = HL_GetNewConnectionId();
        EXPECT_GE(id, 0);
        EXPECT_EQ(HL_Connect(id, dir.file(name).c_str(), 0, HL_SOURCE_FILE), 0);
        return id;
    }

    TempFolder dir;
};

// A payload row of a one-byte code.
inline Bytes row(std::uint8_t code, std::uint8_t value) { return {code, value}; }

}  // namespace hedlink::link_test
