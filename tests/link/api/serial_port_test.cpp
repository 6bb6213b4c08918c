// Serial connections through a real pseudo-terminal pair: the test plays the headset on the master.
#include <fcntl.h>
#include <sys/file.h>
#include <termios.h>
#include <unistd.h>

#include <filesystem>

#include "api_fixture.h"
#include "pseudo_terminal.h"

namespace hedlink::link_test {
namespace {

// Each test gets its own terminal pair. The library opens the slave by path as it would a device,
// and the test sends, receives and inspects the line through the master.
class SerialPort : public HedlinkTest {
protected:
    // A connection to the pty's slave at `baud`.
    int connectPty(int baud = 57600) {
        int id = HL_GetNewConnectionId();
        EXPECT_EQ(HL_Connect(id, pty.slavePath().c_str(), baud, HL_SOURCE_SERIAL), 0);
        return id;
    }

    // Returns zeroed settings if the query fails, in which case the test is already marked as
    // failed.
    termios lineSettings() const {
        termios t{};
        EXPECT_EQ(tcgetattr(pty.master(), &t), 0);  // the master reports the slave's settings
        return t;
    }

    PseudoTerminal pty;
};

const Bytes kMeditation61Packet = framePacket(row(0x05, 61));

TEST_F(SerialPort, ConnectSetsARawLineAtTheRequestedRateAndKeepsHardwareFlowControl) {
    termios before = lineSettings();
    // Asks for settings that Connect must undo, and for hardware flow control, which it must keep.
    // Without this the later checks could pass on a line that was never touched.
    before.c_cflag |= CRTSCTS | PARENB | CSTOPB;
    before.c_iflag |= IXON | IXOFF;
    ASSERT_EQ(tcsetattr(pty.master(), TCSANOW, &before), 0);

    connectPty(57600);
    const termios t = lineSettings();
    EXPECT_EQ(cfgetospeed(&t), B57600);
    EXPECT_EQ(cfgetispeed(&t), B57600);
    EXPECT_EQ(t.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
    EXPECT_FALSE(t.c_cflag & (PARENB | CSTOPB)) << "8N1";
    EXPECT_FALSE(t.c_lflag & (ICANON | ECHO | ISIG)) << "raw";
    EXPECT_FALSE(t.c_oflag & OPOST);
    // With both at 0 a read returns at once with whatever has arrived, which is what lets a quiet
    // port be reported without waiting.
    EXPECT_EQ(t.c_cc[VMIN], 0);
    EXPECT_EQ(t.c_cc[VTIME], 0);
    EXPECT_TRUE(t.c_cflag & CRTSCTS) << "hardware flow control is kept";
    EXPECT_FALSE(t.c_iflag & (IXON | IXOFF | IXANY)) << "software flow control would eat data bytes";
}

// 0x13 and 0x11 are XOFF and XON. With software flow control the line would swallow them and spoil
// the packets; here they must arrive as the values 19 and 17.
TEST_F(SerialPort, FlowControlCharactersArriveAsData) {
    int id = connectPty();
    ASSERT_TRUE(pty.send(concat({framePacket({0x02, 0x13}), framePacket({0x04, 0x11})})));
    // On an open port -1 returns the number of packets, since running out of bytes is not the end
    // of the source as it is for a file.
    EXPECT_EQ(HL_ReadPackets(id, -1), 2);
    EXPECT_EQ(HL_GetValue(id, HL_VAL_POOR_SIGNAL), 19.0f);
    EXPECT_EQ(HL_GetValue(id, HL_VAL_ATTENTION), 17.0f);
    EXPECT_EQ(HL_SendByte(id, 0x13), 0);
    EXPECT_EQ(HL_SendByte(id, 0x42), 0) << "output is not stopped by an XOFF we sent or received";
    EXPECT_EQ(pty.receive(2), (Bytes{0x13, 0x42}));
}

// Connect reports the refusal, yet the id is connected and works at 9600. A caller that gets this
// code still holds the port.
TEST_F(SerialPort, ARefusedRateLeavesThePortOpenAt9600) {
    int id = HL_GetNewConnectionId();
    EXPECT_EQ(HL_Connect(id, pty.slavePath().c_str(), 19200, HL_SOURCE_SERIAL), kBaudRefused);
    termios t = lineSettings();
    EXPECT_EQ(cfgetospeed(&t), B9600);

    ASSERT_TRUE(pty.send(kMeditation61Packet));
    EXPECT_EQ(HL_ReadPackets(id, 1), 1) << "the port is still open";

    EXPECT_EQ(HL_SetBaudrate(id, 19200), kBaudNotSupported);
    EXPECT_EQ(HL_SetBaudrate(id, 0), kBaudNotSupported);
    t = lineSettings();
    EXPECT_EQ(cfgetospeed(&t), B9600) << "a refused rate changes nothing";
    // The list of accepted rates. The last one stays in force, which the check after the loop
    // relies on.
    for (int rate : {1200, 2400, 4800, 9600, 57600, 115200}) {
        SCOPED_TRACE(rate);
        EXPECT_EQ(HL_SetBaudrate(id, rate), 0);
    }
    t = lineSettings();
    EXPECT_EQ(cfgetospeed(&t), B115200);
}

// 57600 is a supported rate, so the code means that there is no open port to set, not that the
// rate is wrong.
TEST_F(SerialPort, SetBaudrateWithoutAnOpenPortIsRefusedByThePort) {
    int id = HL_GetNewConnectionId();
    EXPECT_EQ(HL_SetBaudrate(id, 57600), kBaudPortRefused);
    EXPECT_EQ(HL_SendByte(id, 1), kSendFailed);
}

TEST_F(SerialPort, BytesFromTheHeadsetArriveAndFillTheValueTable) {
    int id = connectPty();
    ASSERT_TRUE(pty.send(concat({{0x42}, kMeditation61Packet})));
    EXPECT_EQ(HL_ReadPackets(id, 1), 1);
    EXPECT_EQ(HL_GetValue(id, HL_VAL_MEDITATION), 61.0f);
}

// Two results must stay distinct: no byte was waiting, or bytes came but completed no packet,
// which gives 0. The two bytes are consumed by that call, so the next one finds nothing again.
TEST_F(SerialPort, NothingWaitingGivesMinusTwoAtOnce) {
    int id = connectPty();
    EXPECT_EQ(HL_ReadPackets(id, 1), kReadNothingWaiting);
    EXPECT_EQ(HL_ReadPackets(id, -1), kReadNothingWaiting);

    ASSERT_TRUE(pty.send({0x00, 0x01}));
    EXPECT_EQ(HL_ReadPackets(id, 1), 0) << "bytes but no packet";
    EXPECT_EQ(HL_ReadPackets(id, 1), kReadNothingWaiting);
}

TEST_F(SerialPort, APacketSplitOverTwoCallsCountsInTheSecond) {
    int id = connectPty();
    // Three bytes are the sync pair and the length, so the first call stops before the payload and
    // the framing state must outlive it.
    ASSERT_TRUE(pty.send(Bytes(kMeditation61Packet.begin(), kMeditation61Packet.begin() + 3)));
    EXPECT_EQ(HL_ReadPackets(id, -1), 0);
    ASSERT_TRUE(pty.send(Bytes(kMeditation61Packet.begin() + 3, kMeditation61Packet.end())));
    EXPECT_EQ(HL_ReadPackets(id, -1), 1);
}

// The three packets arrive together, but a call stops at its count and the rest are kept. The
// meditation value after each step shows that they are handed out in order and none is skipped.
TEST_F(SerialPort, PacketsWaitingTogetherAreHandedOutCallByCall) {
    int id = connectPty();
    ASSERT_TRUE(pty.send(concat({kMeditation61Packet, framePacket(row(0x05, 62)), framePacket(row(0x05, 63))})));
    EXPECT_EQ(HL_ReadPackets(id, 1), 1);
    EXPECT_EQ(HL_GetValue(id, HL_VAL_MEDITATION), 61.0f);
    EXPECT_EQ(HL_ReadPackets(id, 1), 1);
    EXPECT_EQ(HL_GetValue(id, HL_VAL_MEDITATION), 62.0f);
    EXPECT_EQ(HL_ReadPackets(id, -1), 1);
    EXPECT_EQ(HL_GetValue(id, HL_VAL_MEDITATION), 63.0f);
    EXPECT_EQ(HL_ReadPackets(id, -1), kReadNothingWaiting);
}

TEST_F(SerialPort, BytesQueuedBeforeConnectingAreDiscarded) {
    termios t = lineSettings();
    // In line mode the bytes would be held back until a line end. Raw mode makes them readable
    // straight away, so an empty read after connecting means that they were thrown away.
    cfmakeraw(&t);
    ASSERT_EQ(tcsetattr(pty.master(), TCSANOW, &t), 0);
    ASSERT_TRUE(pty.send(kMeditation61Packet));
    int id = connectPty();
    EXPECT_EQ(HL_ReadPackets(id, -1), kReadNothingWaiting);
}

// 0x1A5 loses its high bit and goes out as A5.
TEST_F(SerialPort, SendByteWritesTheLowEightBits) {
    int id = connectPty();
    EXPECT_EQ(HL_SendByte(id, 0x1A5), 0);
    EXPECT_EQ(HL_SendByte(id, 0x02), 0);
    EXPECT_EQ(pty.receive(2), (Bytes{0xA5, 0x02}));
}

// The port is exclusive even between two ids of the same process. The second id fails while the
// first is connected, and succeeds once that one lets go, without needing a new id.
TEST_F(SerialPort, APortHeldByAnotherOpenerCannotBeConnected) {
    int first = connectPty();
    int second = HL_GetNewConnectionId();
    EXPECT_EQ(HL_Connect(second, pty.slavePath().c_str(), 57600, HL_SOURCE_SERIAL), kCannotOpen);

    HL_Disconnect(first);
    EXPECT_EQ(HL_Connect(second, pty.slavePath().c_str(), 57600, HL_SOURCE_SERIAL), 0) << "free again";
    HL_Disconnect(second);

    // Another program holding the port with a lock.
    int other = ::open(pty.slavePath().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(other, 0);
    // A flock lock belongs to the opening and not to the process, so this separate open acts as
    // another program would. Closing it drops the lock.
    ASSERT_EQ(::flock(other, LOCK_EX | LOCK_NB), 0);
    EXPECT_EQ(HL_Connect(second, pty.slavePath().c_str(), 57600, HL_SOURCE_SERIAL), kCannotOpen);
    ::close(other);
    EXPECT_EQ(HL_Connect(second, pty.slavePath().c_str(), 57600, HL_SOURCE_SERIAL), 0);
}

// The first port is never disconnected by hand. If connecting elsewhere did not release it, the
// third connect would be refused as held.
TEST_F(SerialPort, ConnectingElsewhereReleasesTheEarlierPort) {
    PseudoTerminal otherPty;
    int id = connectPty();
    ASSERT_EQ(HL_Connect(id, otherPty.slavePath().c_str(), 57600, HL_SOURCE_SERIAL), 0);
    int another = HL_GetNewConnectionId();
    EXPECT_EQ(HL_Connect(another, pty.slavePath().c_str(), 57600, HL_SOURCE_SERIAL), 0);
}

TEST_F(SerialPort, AMissingDeviceCannotBeOpened) {
    int id = HL_GetNewConnectionId();
    EXPECT_EQ(HL_Connect(id, dir.file("no-such-device").c_str(), 57600, HL_SOURCE_SERIAL), kCannotOpen);
    EXPECT_EQ(HL_Connect(id, nullptr, 57600, HL_SOURCE_SERIAL), kCannotOpen);
    // This path can be opened, so the library has to check for a terminal and not just for a
    // successful open.
    EXPECT_EQ(HL_Connect(id, "/dev/null", 57600, HL_SOURCE_SERIAL), kCannotOpen) << "not a terminal";
    EXPECT_EQ(HL_ReadPackets(id, 1), kReadEnded) << "nothing is open";
}

// With -1 the call goes on until it meets the hung-up line, and that result replaces any count, as
// the end of a file does.
TEST_F(SerialPort, AHungUpLineIsAReadError) {
    int id = connectPty();
    ASSERT_TRUE(pty.send(kMeditation61Packet));
    pty.closeMaster();
    EXPECT_EQ(HL_ReadPackets(id, -1), kReadEnded);
}

// The device path form, the plain name and the lower-case name must all lead to ports/COM3, looked
// up relative to the current folder. That is why the test moves into its own folder first.
TEST_F(SerialPort, ComNamesGoThroughThePortsDirectory) {
    std::filesystem::create_directory(dir.file("ports"));
    std::filesystem::create_symlink(pty.slavePath(), dir.file("ports/COM3"));
    InFolder inDir(dir.path());

    for (const char* name : {"\\\\.\\COM3", "COM3", "com3"}) {
        SCOPED_TRACE(name);
        int id = HL_GetNewConnectionId();
        ASSERT_EQ(HL_Connect(id, name, 57600, HL_SOURCE_SERIAL), 0);
        ASSERT_TRUE(pty.send(kMeditation61Packet));
        EXPECT_EQ(HL_ReadPackets(id, 1), 1);
        // Frees the port for the next spelling, which could not connect while this id held it.
        HL_FreeConnection(id);
    }
    int id = HL_GetNewConnectionId();
    EXPECT_EQ(HL_Connect(id, "\\\\.\\COM9999", 57600, HL_SOURCE_SERIAL), kCannotOpen) << "no device behind it";
}

// Capturing starts after the connect, so just the reads, the break and the packet can add to the
// text, and that must stay empty.
TEST_F(SerialPort, APseudoTerminalReportsNoLineConditions) {
    int id = connectPty();
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(HL_ReadPackets(id, 1), kReadNothingWaiting);
    ASSERT_EQ(tcsendbreak(pty.master(), 0), 0);  // a pty carries no break
    ASSERT_TRUE(pty.send(kMeditation61Packet));
    EXPECT_EQ(HL_ReadPackets(id, 1), 1);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

}  // namespace
}  // namespace hedlink::link_test
