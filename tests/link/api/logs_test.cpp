// The stream log and the data log as a caller sees them in the files.
#include <filesystem>

#include "api_fixture.h"

namespace hedlink::link_test {
namespace {

// The paths are built from the base's dir, which exists by then because a base is constructed
// before the members of its derived class. Choosing a path creates no file.
class Logs : public HedlinkTest {
protected:
    std::string streamLog = dir.file("stream.log");
    std::string dataLog = dir.file("data.log");
};

// Two sync bytes, length 4, then type 80 with two value bytes 00 7B, which is 123. The checksum is
// the inverted sum of the payload: 80 + 02 + 00 + 7B = FD, inverted 02.
const Bytes kSamplePacket = {0xAA, 0xAA, 0x04, 0x80, 0x02, 0x00, 0x7B, 0x02};

// A line begins with its line break and stamp and has no break at its end, so the expected texts
// start with one. The time is masked for comparison and checked on its own.
TEST_F(Logs, StreamLogHoldsOneStampedLinePerReadThatReceivedBytes) {
    int id = connectFile(concat({kSamplePacket, {0x13}, kSamplePacket}));
    ASSERT_EQ(HL_SetStreamLog(id, streamLog.c_str()), 0);
    const double before = nowSeconds();

    ASSERT_EQ(HL_ReadPackets(id, 1), 1);
    // Flushed when the count is reached, so the line is in the file while the log is still open.
    const std::string first = readLogText(streamLog);
    EXPECT_EQ(maskTimestamps(first), "\nT:  AA AA 04 80 02 00 7B 02");
    const double stamp = firstTimestamp(first);
    // The stamp must fall between the clock readings before and after the read, with a second of
    // slack on either side.
    EXPECT_GE(stamp, before - 1.0);
    EXPECT_LE(stamp, nowSeconds() + 1.0);

    // The stray 0x13 opens the second line, which shows that the first call took nothing beyond
    // the last byte of its packet.
    ASSERT_EQ(HL_ReadPackets(id, 1), 1);
    EXPECT_EQ(maskTimestamps(readLogText(streamLog)), "\nT:  AA AA 04 80 02 00 7B 02\nT:  13 AA AA 04 80 02 00 7B 02")
        << "bytes outside packets are logged too";

    ASSERT_EQ(HL_ReadPackets(id, 1), kReadEnded);
    ASSERT_EQ(HL_ReadPackets(id, 0), 0);
    HL_FreeConnection(id);
    EXPECT_EQ(maskTimestamps(readLogText(streamLog)), "\nT:  AA AA 04 80 02 00 7B 02\nT:  13 AA AA 04 80 02 00 7B 02")
        << "calls that obtain no byte write nothing";
}

// Unlike the stream log, a line here ends with its line break. The type is in hex; the raw value
// 123 is given in decimal and again as hex 007B.
TEST_F(Logs, DataLogHoldsOneLinePerDecodedRow) {
    int id = connectFile(concat({kSamplePacket, framePacket(row(0x02, 200))}));
    ASSERT_EQ(HL_SetDataLog(id, dataLog.c_str()), 0);
    ASSERT_EQ(HL_ReadPackets(id, 1), 1);
    EXPECT_EQ(maskTimestamps(readLogText(dataLog)), "T: [80]    123, 007B, -2.278592\n") << "flushed after every row";
    ASSERT_EQ(HL_ReadPackets(id, 1), 1);
    EXPECT_EQ(maskTimestamps(readLogText(dataLog)), "T: [80]    123, 007B, -2.278592\nT: [02] 200\n");
}

// The second argument decides whether the text gets a stamp. In the stream log a stamped text
// starts a new line and plain text is added as it is, while the data log ends either kind with a
// line break.
TEST_F(Logs, CallerTextGoesIntoBothLogs) {
    int id = HL_GetNewConnectionId();
    ASSERT_EQ(HL_SetStreamLog(id, streamLog.c_str()), 0);
    ASSERT_EQ(HL_SetDataLog(id, dataLog.c_str()), 0);

    EXPECT_EQ(HL_WriteStreamLog(id, 0, "abc"), 0);
    EXPECT_EQ(HL_WriteStreamLog(id, 1, "def"), 0);
    EXPECT_EQ(HL_WriteDataLog(id, 0, "abc"), 0);
    EXPECT_EQ(HL_WriteDataLog(id, 1, "def"), 0);
    // Freeing closes both logs, so the files are complete before they are read.
    HL_FreeConnection(id);

    EXPECT_EQ(maskTimestamps(readLogText(streamLog)), "abc\nT: def");
    EXPECT_EQ(maskTimestamps(readLogText(dataLog)), "abc\nT: def\n");
}

TEST_F(Logs, WritingWithoutALogGivesMinusTwo) {
    int id = HL_GetNewConnectionId();
    EXPECT_EQ(HL_WriteStreamLog(id, 1, "x"), kNoLogOpen);
    EXPECT_EQ(HL_WriteDataLog(id, 1, "x"), kNoLogOpen);
}

// Follows one id from an old file to a new one and then to no log. Each file must hold just what
// was written while it was the current log: one in the first, two in the second.
TEST_F(Logs, SettingALogReplacesTruncatesOrClosesIt) {
    writeBytes(streamLog, {'o', 'l', 'd'});
    const std::string other = dir.file("other.log");
    int id = HL_GetNewConnectionId();

    ASSERT_EQ(HL_SetStreamLog(id, streamLog.c_str()), 0);
    EXPECT_EQ(readLogText(streamLog), "") << "an existing file is truncated";
    ASSERT_EQ(HL_WriteStreamLog(id, 0, "one"), 0);
    ASSERT_EQ(HL_SetStreamLog(id, other.c_str()), 0);
    EXPECT_EQ(readLogText(streamLog), "one") << "the previous log was closed";
    ASSERT_EQ(HL_WriteStreamLog(id, 0, "two"), 0);

    // The cast gives both elements the same type, which the braced list needs. The second round
    // turns off logs that are already off, and that still returns 0.
    for (const char* off : {static_cast<const char*>(nullptr), ""}) {
        EXPECT_EQ(HL_SetStreamLog(id, off), 0);
        EXPECT_EQ(HL_WriteStreamLog(id, 0, "x"), kNoLogOpen) << "logging is off";
        EXPECT_EQ(HL_SetDataLog(id, off), 0);
        EXPECT_EQ(HL_WriteDataLog(id, 0, "x"), kNoLogOpen);
    }
    EXPECT_EQ(readLogText(other), "two");
}

// The old log is closed before the new one is opened, so a failed open does not fall back to the
// earlier file.
TEST_F(Logs, ALogThatCannotBeOpenedStaysOff) {
    int id = HL_GetNewConnectionId();
    ASSERT_EQ(HL_SetDataLog(id, dataLog.c_str()), 0);
    EXPECT_EQ(HL_SetDataLog(id, dir.file("no/such/dir/data.log").c_str()), kCannotOpen);
    EXPECT_EQ(HL_WriteDataLog(id, 0, "x"), kNoLogOpen) << "the earlier log was closed and none replaced it";
    EXPECT_EQ(HL_SetStreamLog(id, dir.path().string().c_str()), kCannotOpen) << "a directory";
    EXPECT_EQ(HL_WriteStreamLog(id, 0, "x"), kNoLogOpen);
}

// Disconnecting ends the source but not the logs, so text written afterwards still reaches the
// file. Freeing the connection closes it.
TEST_F(Logs, LogsStayOpenAcrossDisconnectAndCloseWithTheConnection) {
    int id = connectFile(kSamplePacket);
    ASSERT_EQ(HL_SetDataLog(id, dataLog.c_str()), 0);
    HL_Disconnect(id);
    EXPECT_EQ(HL_WriteDataLog(id, 0, "after"), 0);
    HL_FreeConnection(id);
    EXPECT_EQ(readLogText(dataLog), "after\n");
}

}  // namespace
}  // namespace hedlink::link_test
