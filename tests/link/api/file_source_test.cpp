// Connecting to a recorded file and reading packets, status flags and values through it.
#include "api_fixture.h"

namespace hedlink::link_test {
namespace {

using FileSource = HedlinkTest;

// One packet per value type, so a test can tell from the flags which packet a read has consumed.
const Bytes kPoor26 = framePacket(row(0x02, 26));
const Bytes kAttention80 = framePacket(row(0x04, 80));
const Bytes kMeditation61 = framePacket(row(0x05, 61));

// The file exists and holds a packet, so the format is the reason for the refusal. Connect and
// HL_SetDataFormat answer the same bad format with different codes.
TEST_F(FileSource, UnknownFormatsAreRefusedAndOpenNothing) {
    writeBytes(dir.file("stream.bin"), kPoor26);
    int id = HL_GetNewConnectionId();
    for (int format : {1, 3, -1}) {
        SCOPED_TRACE(format);
        EXPECT_EQ(HL_Connect(id, dir.file("stream.bin").c_str(), 0, format), kFormatRefused);
        EXPECT_EQ(HL_ReadPackets(id, 1), kReadEnded) << "no source is open";
        EXPECT_EQ(HL_SetDataFormat(id, format), kDataFormatRefused);
    }
    EXPECT_EQ(HL_SetDataFormat(id, HL_SOURCE_SERIAL), 0);
    EXPECT_EQ(HL_SetDataFormat(id, HL_SOURCE_FILE), 0);
}

// One id takes four failed attempts in turn, so a failure must not use up the id or change the
// next answer.
TEST_F(FileSource, AFileThatCannotBeOpenedGivesMinusTwo) {
    int id = HL_GetNewConnectionId();
    EXPECT_EQ(HL_Connect(id, dir.file("missing.bin").c_str(), 0, HL_SOURCE_FILE), kCannotOpen);
    EXPECT_EQ(HL_Connect(id, dir.path().string().c_str(), 0, HL_SOURCE_FILE), kCannotOpen) << "a directory";
    EXPECT_EQ(HL_Connect(id, nullptr, 0, HL_SOURCE_FILE), kCannotOpen);
    EXPECT_EQ(HL_Connect(id, "", 0, HL_SOURCE_FILE), kCannotOpen);
}

TEST_F(FileSource, ReadsUntilTheCountThenReportsTheEndOfTheFile) {
    Bytes corrupt = kAttention80;
    // Inverts the checksum, the last byte of the packet, and leaves the framing intact.
    corrupt.back() ^= 0xFF;
    int id = connectFile(concat({{0x00, 0x13}, kPoor26, kPoor26, corrupt, kPoor26, {0xAA}, kMeditation61, kPoor26}));

    // Passes the two stray bytes, counts two packets, drops the damaged one and counts the third.
    // The call stops there, so the lone 0xAA and the meditation packet are left for the next one.
    EXPECT_EQ(HL_ReadPackets(id, 3), 3) << "the damaged packet does not count";
    EXPECT_EQ(HL_ReadPackets(id, 1), 1);
    EXPECT_EQ(HL_GetValue(id, HL_VAL_MEDITATION), 61.0f) << "a stray 0xAA before a packet does not hide it";
    // With -1 the call runs until the source has no more. On a file that is the end, and its code
    // replaces the count of 1; the caller learns of the packet from the status flags.
    EXPECT_EQ(HL_ReadPackets(id, -1), kReadEnded) << "the last packet is read, then the end of the file";
    EXPECT_EQ(HL_GetValueStatus(id, HL_VAL_POOR_SIGNAL), 1) << "the values of that call are still stored";
    EXPECT_EQ(HL_ReadPackets(id, 1), kReadEnded);
}

// A count of 0 still clears the flags, but no byte is consumed, so the attention packet is there
// for the last read. Only -1 has the meaning of reading on without a limit.
TEST_F(FileSource, ACountOfZeroOrBelowMinusOneReadsNothing) {
    int id = connectFile(concat({kPoor26, kAttention80}));
    ASSERT_EQ(HL_ReadPackets(id, 1), 1);
    ASSERT_EQ(HL_GetValueStatus(id, HL_VAL_POOR_SIGNAL), 1);

    EXPECT_EQ(HL_ReadPackets(id, 0), 0);
    EXPECT_EQ(HL_GetValueStatus(id, HL_VAL_POOR_SIGNAL), 0) << "the flags are cleared all the same";
    EXPECT_EQ(HL_ReadPackets(id, -2), 0);
    EXPECT_EQ(HL_ReadPackets(id, -100), 0);

    EXPECT_EQ(HL_ReadPackets(id, 1), 1);
    EXPECT_EQ(HL_GetValueStatus(id, HL_VAL_ATTENTION), 1) << "the next packet was still waiting";
}

// A read clears the flags and then sets those its packet fills; getting a value clears that one
// flag. The value itself stays until a later packet of its type replaces it, so 26 is still there
// after the attention packet.
TEST_F(FileSource, StatusFlagsFollowReadsAndGetsWhileValuesPersist) {
    int id = connectFile(concat({kPoor26, kAttention80}));

    EXPECT_EQ(HL_GetValueStatus(id, HL_VAL_POOR_SIGNAL), 0);
    EXPECT_EQ(HL_GetValue(id, HL_VAL_POOR_SIGNAL), 0.0f) << "nothing stored yet";

    ASSERT_EQ(HL_ReadPackets(id, 1), 1);
    EXPECT_EQ(HL_GetValueStatus(id, HL_VAL_POOR_SIGNAL), 1);
    EXPECT_EQ(HL_GetValueStatus(id, HL_VAL_ATTENTION), 0);
    EXPECT_EQ(HL_GetValue(id, HL_VAL_POOR_SIGNAL), 26.0f);
    EXPECT_EQ(HL_GetValueStatus(id, HL_VAL_POOR_SIGNAL), 0) << "reading the value clears its flag";
    EXPECT_EQ(HL_GetValue(id, HL_VAL_POOR_SIGNAL), 26.0f) << "but keeps the value";

    ASSERT_EQ(HL_ReadPackets(id, 1), 1);
    EXPECT_EQ(HL_GetValueStatus(id, HL_VAL_ATTENTION), 1);
    EXPECT_EQ(HL_GetValueStatus(id, HL_VAL_POOR_SIGNAL), 0);
    EXPECT_EQ(HL_GetValue(id, HL_VAL_POOR_SIGNAL), 26.0f);
    EXPECT_EQ(HL_GetValue(id, 37), 0.0f) << "a type no row fills";
}

// The value is not fetched between the reads, so it is the second read that clears the flag.
TEST_F(FileSource, AFlagSetByOneReadIsClearedByTheNext) {
    int id = connectFile(concat({kPoor26, kAttention80}));
    ASSERT_EQ(HL_ReadPackets(id, 1), 1);
    ASSERT_EQ(HL_GetValueStatus(id, HL_VAL_POOR_SIGNAL), 1);
    ASSERT_EQ(HL_ReadPackets(id, 1), 1);
    EXPECT_EQ(HL_GetValueStatus(id, HL_VAL_POOR_SIGNAL), 0);
}

TEST_F(FileSource, APacketSplitOverTwoReadsCountsInTheSecond) {
    const Bytes packet = framePacket(row(0x05, 44));
    // Cuts the six-byte packet at each inner position, 1 to 5, so the break falls in turn within
    // the sync bytes, after them, after the length, within the row and before the checksum.
    for (std::size_t split = 1; split < packet.size(); ++split) {
        SCOPED_TRACE(split);
        int id = connectFile(Bytes(packet.begin(), packet.begin() + static_cast<long>(split)));
        EXPECT_EQ(HL_ReadPackets(id, 1), kReadEnded) << "the end of the file comes first";
        // Appends to the file while the connection has it open. The next read must try past the
        // old end and carry on with the bytes of the packet it already holds.
        writeBytes(dir.file("stream.bin"), Bytes(packet.begin() + static_cast<long>(split), packet.end()), true);
        EXPECT_EQ(HL_ReadPackets(id, 1), 1) << "the appended rest completes the packet";
        EXPECT_EQ(HL_GetValue(id, HL_VAL_MEDITATION), 44.0f);
        // Each round needs a connection without leftovers from the split before it.
        HL_FreeConnection(id);
    }
}

TEST_F(FileSource, SerialOnlyCallsAreRefused) {
    int id = connectFile(kPoor26);
    EXPECT_EQ(HL_SendByte(id, 0x42), kSendFileSource);
    EXPECT_EQ(HL_SetBaudrate(id, 57600), kBaudFileSource);
    // 19200 is refused on a port with a different code, so this answer shows which check comes
    // first.
    EXPECT_EQ(HL_SetBaudrate(id, 19200), kBaudFileSource) << "the file source is checked first";
}

// Disconnecting drops the source but not the value table. After connecting again the first read
// finds the poor signal packet once more, not the attention packet that was next in line.
TEST_F(FileSource, ValuesSurviveDisconnectAndAReconnectReadsFromTheStart) {
    int id = connectFile(concat({kPoor26, kAttention80}));
    ASSERT_EQ(HL_ReadPackets(id, 1), 1);
    HL_Disconnect(id);
    EXPECT_EQ(HL_ReadPackets(id, 1), kReadEnded);
    EXPECT_EQ(HL_GetValue(id, HL_VAL_POOR_SIGNAL), 26.0f);

    ASSERT_EQ(HL_Connect(id, dir.file("stream.bin").c_str(), 0, HL_SOURCE_FILE), 0);
    EXPECT_EQ(HL_ReadPackets(id, 1), 1);
    EXPECT_EQ(HL_GetValueStatus(id, HL_VAL_POOR_SIGNAL), 1);
    EXPECT_EQ(HL_GetValueStatus(id, HL_VAL_ATTENTION), 0);
}

// No disconnect in between: the second connect has to drop the first file itself. A poor signal
// flag would mean that bytes still came from it.
TEST_F(FileSource, ConnectingAgainReplacesTheOpenSource) {
    int id = connectFile(kPoor26, "first.bin");
    writeBytes(dir.file("second.bin"), kMeditation61);
    ASSERT_EQ(HL_Connect(id, dir.file("second.bin").c_str(), 0, HL_SOURCE_FILE), 0);
    EXPECT_EQ(HL_ReadPackets(id, 1), 1);
    EXPECT_EQ(HL_GetValueStatus(id, HL_VAL_MEDITATION), 1);
    EXPECT_EQ(HL_GetValueStatus(id, HL_VAL_POOR_SIGNAL), 0);
}

// The half packet announces two payload bytes and holds one. Without a restart, the next packet's
// first AA becomes the second byte and its other AA the checksum: 04 + AA = AE, inverted 51, which
// does not match. The remaining bytes have no sync pair, so no packet is found.
TEST_F(FileSource, SetDataFormatRestartsFramingWithoutTouchingTheSource) {
    const Bytes half(kAttention80.begin(), kAttention80.begin() + 4);  // AA AA 02 04
    for (bool restart : {false, true}) {
        SCOPED_TRACE(restart ? "with a restart" : "without a restart");
        int id = connectFile(half);
        ASSERT_EQ(HL_ReadPackets(id, 1), kReadEnded);
        // Appended to the file in use, so the source keeps its position and both rounds read the
        // same bytes; only the framing state differs.
        writeBytes(dir.file("stream.bin"), kPoor26, true);
        if (restart) {
            ASSERT_EQ(HL_SetDataFormat(id, HL_SOURCE_FILE), 0);
        }
        // Without a restart the half packet swallows the start of the next one.
        EXPECT_EQ(HL_ReadPackets(id, 1), restart ? 1 : -3);
        HL_FreeConnection(id);
    }
}

}  // namespace
}  // namespace hedlink::link_test
