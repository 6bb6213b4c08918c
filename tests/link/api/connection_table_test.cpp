// The connection table and the answers to invalid ids.
#include <climits>
#include <filesystem>
#include <functional>

#include "api_fixture.h"

namespace hedlink::link_test {
namespace {

using ConnectionTable = HedlinkTest;

TEST_F(ConnectionTable, VersionIsTwo) { EXPECT_EQ(HL_GetVersion(), 2); }

// Ids run from 0 to 127, and each call takes the lowest empty slot. Freeing 90 and then 7 shows
// that the order of freeing plays no part: 7 comes back first, then 90, and the table is full
// again.
TEST_F(ConnectionTable, HandsOutTheLowestFreeSlotAndRefusesThe129th) {
    for (int expected = 0; expected < 128; ++expected) ASSERT_EQ(HL_GetNewConnectionId(), expected);
    EXPECT_EQ(HL_GetNewConnectionId(), kNoFreeId);

    HL_FreeConnection(5);
    EXPECT_EQ(HL_GetNewConnectionId(), 5);

    HL_FreeConnection(90);
    HL_FreeConnection(7);
    EXPECT_EQ(HL_GetNewConnectionId(), 7);
    EXPECT_EQ(HL_GetNewConnectionId(), 90);
    EXPECT_EQ(HL_GetNewConnectionId(), kNoFreeId);
}

// Fills one value under an id, frees it and takes the same id again. An attention value of 80 left
// over in the slot would show up in the loop.
TEST_F(ConnectionTable, ANewConnectionStartsWithAnEmptyValueTable) {
    int id = connectFile(framePacket(row(0x04, 80)));
    ASSERT_EQ(HL_ReadPackets(id, 1), 1);
    HL_FreeConnection(id);

    int again = HL_GetNewConnectionId();
    ASSERT_EQ(again, id);
    for (int type = 0; type < HL_VAL_COUNT; ++type) {
        // The status has to be asked before the value, because getting a value clears its flag.
        EXPECT_EQ(HL_GetValueStatus(again, type), 0) << "type " << type;
        EXPECT_EQ(HL_GetValue(again, type), 0.0f) << "type " << type;
    }
}

TEST_F(ConnectionTable, EveryCallOnAnInvalidIdReturnsMinusOneAndTouchesNothing) {
    // Taken and freed at once, so this id is within 0 to 127 but its slot is empty. It is tested
    // along with the out-of-range ids.
    int freed = HL_GetNewConnectionId();
    HL_FreeConnection(freed);
    const std::string logPath = dir.file("never-created.log");
    const std::string source = dir.file("source.bin");
    // A readable source with a whole packet, so HL_Connect has no reason to fail except the id.
    writeBytes(source, framePacket(row(0x02, 1)));

    // One row per call, with the other arguments valid. The value getters are left out because
    // they end the process on a bad id instead of returning a code.
    const struct {
        const char* name;
        std::function<int(int)> call;
    } calls[] = {
        {"HL_SetStreamLog", [&](int id) { return HL_SetStreamLog(id, logPath.c_str()); }},
        {"HL_SetDataLog", [&](int id) { return HL_SetDataLog(id, logPath.c_str()); }},
        {"HL_WriteStreamLog", [](int id) { return HL_WriteStreamLog(id, 1, "x"); }},
        {"HL_WriteDataLog", [](int id) { return HL_WriteDataLog(id, 1, "x"); }},
        {"HL_Connect", [&](int id) { return HL_Connect(id, source.c_str(), 57600, HL_SOURCE_FILE); }},
        {"HL_ReadPackets", [](int id) { return HL_ReadPackets(id, 1); }},
        {"HL_SendByte", [](int id) { return HL_SendByte(id, 0x42); }},
        {"HL_SetBaudrate", [](int id) { return HL_SetBaudrate(id, 57600); }},
        {"HL_SetDataFormat", [](int id) { return HL_SetDataFormat(id, HL_SOURCE_SERIAL); }},
        {"HL_EnableAutoRead", [](int id) { return HL_EnableAutoRead(id, 1); }},
    };
    for (int id : {-1, 128, 200, INT_MIN, INT_MAX, freed}) {
        for (const auto& c : calls) {
            SCOPED_TRACE(std::string(c.name) + " with id " + std::to_string(id));
            EXPECT_EQ(c.call(id), kInvalidId);
        }
        // These two give no result to compare. What counts is that freeing an already empty slot
        // leaves the table as it was, which the last check confirms.
        HL_Disconnect(id);
        HL_FreeConnection(id);
    }
    // Both log setters were given this path, so the file would exist if either had opened it
    // before checking the id.
    EXPECT_FALSE(std::filesystem::exists(logPath));
    EXPECT_EQ(HL_GetNewConnectionId(), freed) << "the freed slot is still the lowest empty one";
}

TEST_F(ConnectionTable, DisconnectKeepsTheIdAndCanBeRepeated) {
    int id = connectFile(framePacket(row(0x02, 7)));
    HL_Disconnect(id);
    HL_Disconnect(id);
    EXPECT_EQ(HL_ReadPackets(id, 1), kReadEnded) << "nothing is connected any more";
    EXPECT_EQ(HL_SetDataFormat(id, HL_SOURCE_FILE), 0) << "the id stays valid";
    // Connecting again opens the recording from its start, so the packet can be read although the
    // first connection never reached it.
    EXPECT_EQ(HL_Connect(id, dir.file("stream.bin").c_str(), 0, HL_SOURCE_FILE), 0) << "and can connect again";
    EXPECT_EQ(HL_ReadPackets(id, 1), 1);
}

#if defined(_WIN32)
// Descriptors 0 and 1 are normally open in a process, so the refusal comes from the form of the
// name and not from a closed number.
TEST_F(ConnectionTable, DescriptorNamesAreRefusedOnWindows) {
    const int id = HL_GetNewConnectionId();
    for (const char* name : {"fd:0", "fd:1", "fd:3"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(HL_Connect(id, name, 57600, HL_SOURCE_SERIAL), kCannotOpen);
    }
}
#endif

}  // namespace
}  // namespace hedlink::link_test
