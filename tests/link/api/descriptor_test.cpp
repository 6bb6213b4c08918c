// Connections to a descriptor the caller hands over by number ("fd:N"): a connected stream socket
// (what a Bluetooth RFCOMM link is) and a terminal. The test plays the headset on the other end.
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "api_fixture.h"
#include "pseudo_terminal.h"

namespace hedlink::link_test {
namespace {

const Bytes kGivenMeditation61 = framePacket(row(0x05, 61));

std::string descriptorName(int fd) { return "fd:" + std::to_string(fd); }

// The other descriptors of this process open on the same file or socket as `fd`.
std::vector<int> libraryDuplicatesOf(int fd) {
    // A duplicate shares the inode and device number of its original. The two ends of a socket
    // pair have different inodes, so the headset's end is not counted.
    struct stat target {};
    EXPECT_EQ(::fstat(fd, &target), 0);
    std::vector<int> found;
    // On Linux this directory has one entry per open descriptor, named by its number. The listing
    // also holds the descriptor used for the walk itself, which drops out because its inode
    // differs.
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        const int other = std::stoi(entry.path().filename().string());
        struct stat st {};
        if (other != fd && ::fstat(other, &st) == 0 && st.st_ino == target.st_ino && st.st_dev == target.st_dev) {
            found.push_back(other);
        }
    }
    return found;
}

// Holds a connected pair: end 0 is handed to the library by number and end 1 is played by the
// test. An end that is closed is set to -1.
class SocketDescriptor : public HedlinkTest {
protected:
    // A failed assertion here keeps the test body from running, so the tests can rely on both ends
    // being open.
    void SetUp() override {
        HedlinkTest::SetUp();
        ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends_), 0);
    }
    // Tests may have closed either end already; the helpers then do nothing.
    void TearDown() override {
        HedlinkTest::TearDown();
        closeOurs();
        closeHeadset();
    }

    int ours() const { return ends_[0]; }
    int headset() const { return ends_[1]; }
    void closeOurs() {
        if (ends_[0] >= 0) ::close(ends_[0]);
        // Forgetting the number matters: the system may give it to another file, which a second
        // close would then hit.
        ends_[0] = -1;
    }
    void closeHeadset() {
        if (ends_[1] >= 0) ::close(ends_[1]);
        ends_[1] = -1;
    }
    bool headsetSends(const Bytes& bytes) {
        // A partial write counts as a failure, so a test never goes on with half a packet in the
        // socket.
        return ::write(headset(), bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    }

    int ends_[2] = {-1, -1};
};

// A socket has no line speed, yet rates go through the same list as on a port: 1200 and 115200
// return 0, 19200 is refused. The loop can connect the same descriptor twice because freeing the
// connection leaves the caller's end open.
TEST_F(SocketDescriptor, SupportedRatesSucceedWithoutEffectAnd19200IsRefused) {
    for (int rate : {9600, 57600}) {
        SCOPED_TRACE(rate);
        const int id = HL_GetNewConnectionId();
        EXPECT_EQ(HL_Connect(id, descriptorName(ours()).c_str(), rate, HL_SOURCE_SERIAL), 0);
        for (int other : {1200, 115200}) EXPECT_EQ(HL_SetBaudrate(id, other), 0);
        EXPECT_EQ(HL_SetBaudrate(id, 19200), kBaudNotSupported);
        HL_FreeConnection(id);
    }
    const int id = HL_GetNewConnectionId();
    EXPECT_EQ(HL_Connect(id, descriptorName(ours()).c_str(), 19200, HL_SOURCE_SERIAL), kBaudRefused);
    ASSERT_TRUE(headsetSends(kGivenMeditation61));
    EXPECT_EQ(HL_ReadPackets(id, 1), 1) << "as on a port, a refused rate leaves the link open";
}

TEST_F(SocketDescriptor, ReadsAndSendsOnItsOwnCloseOnExecDuplicate) {
    const int id = HL_GetNewConnectionId();
    ASSERT_EQ(HL_Connect(id, descriptorName(ours()).c_str(), 57600, HL_SOURCE_SERIAL), 0);
    const std::vector<int> copies = libraryDuplicatesOf(ours());
    // Must be counted while the caller's end is still open, since that end supplies the inode to
    // compare with.
    ASSERT_EQ(copies.size(), 1u) << "the library holds one duplicate";
    // Close-on-exec belongs to a single descriptor and a plain dup does not copy it. The flag on
    // the caller's end therefore does not explain this one; the duplicate needs its own.
    EXPECT_TRUE(::fcntl(copies[0], F_GETFD) & FD_CLOEXEC);
    // From here on the traffic can only pass through the library's duplicate.
    closeOurs();  // the caller's own descriptor is the caller's business

    EXPECT_EQ(HL_ReadPackets(id, 1), kReadNothingWaiting) << "a quiet socket does not block the read";
    ::testing::internal::CaptureStderr();
    // Two packets in one write, so a single call with a count of 2 has to take both and fill two
    // different values.
    ASSERT_TRUE(headsetSends(concat({kGivenMeditation61, framePacket(row(0x04, 40))})));
    EXPECT_EQ(HL_ReadPackets(id, 2), 2);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "") << "a socket has no line conditions to report";
    EXPECT_EQ(HL_GetValue(id, HL_VAL_MEDITATION), 61.0f);
    EXPECT_EQ(HL_GetValue(id, HL_VAL_ATTENTION), 40.0f);

    EXPECT_EQ(HL_SendByte(id, 0x13), 0);
    std::uint8_t got = 0;
    // The headset's end is a blocking socket, so this read waits until the byte has come through.
    EXPECT_EQ(::read(headset(), &got, 1), 1);
    EXPECT_EQ(got, 0x13);

    HL_Disconnect(id);
    std::uint8_t end = 0;
    // A read gives 0 once the last descriptor of the other end is closed. The caller's was closed
    // above, so the duplicate was the last; if it stayed open, this read would wait forever.
    EXPECT_EQ(::read(headset(), &end, 1), 0) << "disconnecting closed the library's duplicate";
}

// Bytes queued before the close stay readable, so the first call still returns a packet and the
// end is reported after it. The end is lasting: a repeated read gives the same code.
TEST_F(SocketDescriptor, APeerThatClosesEndsTheReadsAsALostPortDoes) {
    const int id = HL_GetNewConnectionId();
    ASSERT_EQ(HL_Connect(id, descriptorName(ours()).c_str(), 57600, HL_SOURCE_SERIAL), 0);
    ASSERT_TRUE(headsetSends(kGivenMeditation61));
    closeHeadset();
    EXPECT_EQ(HL_ReadPackets(id, 1), 1) << "what arrived before the close is still read";
    EXPECT_EQ(HL_ReadPackets(id, 1), kReadEnded);
    EXPECT_EQ(HL_ReadPackets(id, 1), kReadEnded);
    // Writing to a stream socket whose peer is gone raises SIGPIPE by default, which would stop
    // the whole test program. The call has to turn it into a return code.
    EXPECT_EQ(HL_SendByte(id, 0x01), kSendFailed) << "and no signal ends the process";
}

// Here the headset's descriptor stays open and the stream is ended with shutdown. Nothing was
// sent, so the read must tell an ended stream from a quiet one.
TEST_F(SocketDescriptor, AResetLinkEndsTheReads) {
    const int id = HL_GetNewConnectionId();
    ASSERT_EQ(HL_Connect(id, descriptorName(ours()).c_str(), 57600, HL_SOURCE_SERIAL), 0);
    ::shutdown(headset(), SHUT_RDWR);
    EXPECT_EQ(HL_ReadPackets(id, 1), kReadEnded);
}

// Uses the plain fixture, as no socket pair is needed. A terminal passed by number must get the
// same raw mode and rate as one opened by its path.
TEST_F(HedlinkTest, AGivenTerminalGetsTheLineOfAPort) {
    PseudoTerminal pty;
    const int id = HL_GetNewConnectionId();
    ASSERT_EQ(HL_Connect(id, descriptorName(pty.slave()).c_str(), 57600, HL_SOURCE_SERIAL), 0);
    termios t{};
    ASSERT_EQ(tcgetattr(pty.master(), &t), 0);
    EXPECT_EQ(cfgetospeed(&t), B57600);
    EXPECT_FALSE(t.c_lflag & (ICANON | ECHO)) << "raw";
    EXPECT_EQ(HL_SetBaudrate(id, 19200), kBaudNotSupported);

    EXPECT_EQ(HL_ReadPackets(id, 1), kReadNothingWaiting) << "a quiet terminal does not block the read";
    ASSERT_TRUE(pty.send(kGivenMeditation61));
    EXPECT_EQ(HL_ReadPackets(id, 1), 1);
    EXPECT_EQ(HL_GetValue(id, HL_VAL_MEDITATION), 61.0f);
    EXPECT_EQ(HL_SendByte(id, 0x42), 0);
    EXPECT_EQ(pty.receive(1), (Bytes{0x42}));

    // Closing the master hangs up the slave, which is how a lost device looks to the reader.
    pty.closeMaster();
    EXPECT_EQ(HL_ReadPackets(id, 1), kReadEnded) << "the far side of the terminal is gone";
    // F_GETFD fails with -1 on a closed number, so a result of 0 or more shows that the library
    // closed just its own copy.
    EXPECT_GE(::fcntl(pty.slave(), F_GETFD), 0) << "the caller's descriptor stays open";
}

// Connect returns the refusal code, but the line is left running at 9600 instead of being closed.
TEST_F(HedlinkTest, AGivenTerminalRefusing19200StaysOpenAt9600) {
    PseudoTerminal pty;
    const int id = HL_GetNewConnectionId();
    EXPECT_EQ(HL_Connect(id, descriptorName(pty.slave()).c_str(), 19200, HL_SOURCE_SERIAL), kBaudRefused);
    termios t{};
    ASSERT_EQ(tcgetattr(pty.master(), &t), 0);
    EXPECT_EQ(cfgetospeed(&t), B9600);
}

// Covers names that are not a plain decimal number, numbers that are not open, and open
// descriptors that are neither a terminal nor a connected stream socket.
TEST_F(HedlinkTest, NamesThatGiveNoUsableDescriptorCannotBeOpened) {
    int pipeEnds[2];
    ASSERT_EQ(::pipe2(pipeEnds, O_CLOEXEC), 0);
    const int datagram = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    // A stream socket, so the type is accepted, but it has no peer.
    const int unconnected = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const std::string file = dir.file("plain.bin");
    writeBytes(file, kGivenMeditation61);
    const int regular = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    // Duplicating and closing gives a number that was valid a moment ago. The system hands out the
    // lowest free number, so opening anything between here and the loop could bring it back to
    // life.
    const int closed = ::dup(regular);
    ::close(closed);

    // Each row keeps its own source line for the failure message. 99999999999999999999 does not
    // fit in 64 bits, while 2147483647 fits an int but names nothing open.
    const struct {
        int line;
        std::string name;
    } cases[] = {
        {__LINE__, "fd:"},
        {__LINE__, "fd:-1"},
        {__LINE__, "fd:+3"},
        {__LINE__, "fd: 3"},
        {__LINE__, "fd:3x"},
        {__LINE__, "fd:0x3"},
        {__LINE__, "fd:99999999999999999999"},
        {__LINE__, "fd:2147483647"},
        {__LINE__, descriptorName(closed)},
        {__LINE__, descriptorName(regular)},
        {__LINE__, descriptorName(pipeEnds[0])},
        {__LINE__, descriptorName(datagram)},
        {__LINE__, descriptorName(unconnected)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "line " << c.line << ": " << c.name);
        const int id = HL_GetNewConnectionId();
        EXPECT_EQ(HL_Connect(id, c.name.c_str(), 57600, HL_SOURCE_SERIAL), kCannotOpen);
        // Shows that a refused name leaves no source behind on the id.
        EXPECT_EQ(HL_ReadPackets(id, 1), kReadEnded) << "nothing is connected";
        HL_FreeConnection(id);
    }
    // The number in closed is left out because it was closed above.
    for (int fd : {pipeEnds[0], pipeEnds[1], datagram, unconnected, regular}) ::close(fd);
}

}  // namespace
}  // namespace hedlink::link_test
