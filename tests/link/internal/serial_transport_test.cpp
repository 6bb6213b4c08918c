// The serial transport's own results, below the exported interface, on pseudo-terminals.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <termios.h>
#include <unistd.h>

#include <cstring>

#include "serial_port.h"
#include "pseudo_terminal.h"
#include "test_support.h"

namespace hedlink::link_test {
namespace {

// Counters injected in place of the kernel's: a pseudo-terminal keeps none and carries no break.
LineCounters injectedCounters;
// The value the injected query returns. The tests use 1 for a query that worked and -1 for one
// that failed, which the port must turn into -4.
int injectedResult = 1;
// Matches the port's counter-query hook. It ignores the descriptor and copies the shared counters
// out, so a test simulates a line event by raising a field of injectedCounters between two port
// calls.
int readInjectedCounters(int, LineCounters& counters) {
    counters = injectedCounters;
    return injectedResult;
}

// Each test gets a fresh pseudo-terminal and a closed port. The port is closed in TearDown, before
// the members are destroyed, even when an ASSERT left the test early.
class SerialTransport : public ::testing::Test {
protected:
    void TearDown() override {
        if (serialIsOpen(port)) serialClose(port);
    }
    PseudoTerminal pty;
    SerialPort port;
};

TEST_F(SerialTransport, OpenGivesTheResultOfEachFailure) {
    TempFolder dir;
    EXPECT_EQ(serialOpen(port, dir.file("missing").c_str()), -3);
    EXPECT_EQ(serialOpen(port, "\\\\.\\COM9999"), -3) << "a COM name with no device";
    EXPECT_EQ(serialOpen(port, "/dev/null"), -5) << "not a terminal: no line settings";
    writeBytes(dir.file("locked"), {});
    // Mode 0 takes away every permission bit, so an open by an ordinary user is refused.
    EXPECT_EQ(::chmod(dir.file("locked").c_str(), 0), 0);
    // Root passes permission checks whatever the mode says, so the refusal can only be expected
    // for other users.
    if (::geteuid() != 0) {
        EXPECT_EQ(serialOpen(port, dir.file("locked").c_str()), -4) << "permission refused";
    }
    EXPECT_EQ(serialOpen(port, dir.path().string().c_str()), -4) << "a directory";
    // "locked" is a plain file, so a path that goes on below it cannot be resolved. This is told
    // apart from a missing name, which gives -3.
    EXPECT_EQ(serialOpen(port, (dir.file("locked") + "/below").c_str()), -4) << "a path through a file";
    // After all these failures the same port object must still be as it was at the start: closed
    // and without a rate.
    EXPECT_FALSE(serialIsOpen(port));
    EXPECT_EQ(port.baud, 0);
}

TEST_F(SerialTransport, APortHeldByAnotherOpenerGivesMinusFour) {
    SerialPort first;
    ASSERT_EQ(serialOpen(first, pty.slavePath().c_str()), 0);
    EXPECT_EQ(serialOpen(port, pty.slavePath().c_str()), -4);
    // Closing the first port must also give up its hold, or the open on the next line would still
    // get -4.
    serialClose(first);
    EXPECT_EQ(serialOpen(port, pty.slavePath().c_str()), 0);
    serialClose(port);

    // The fixture's own slave descriptor is open all along and does not get in the way, so it is
    // the lock that refuses the port, not the second descriptor. An flock belongs to the open file
    // description, so two opens within one process conflict just as two processes would.
    int other = ::open(pty.slavePath().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(other, 0);
    ASSERT_EQ(::flock(other, LOCK_EX | LOCK_NB), 0);
    EXPECT_EQ(serialOpen(port, pty.slavePath().c_str()), -4);
    ::close(other);
}

TEST_F(SerialTransport, AnOpenPortIsAt9600WithACopyOfItsName) {
    std::string name = pty.slavePath();
    ASSERT_EQ(serialOpen(port, name.c_str()), 0);
    EXPECT_EQ(port.baud, 9600);
    ASSERT_NE(port.name, nullptr);
    EXPECT_STREQ(port.name, name.c_str());
    // The addresses are compared here, not the texts: the port must keep its own copy, because the
    // caller's string may go away while the port is open.
    EXPECT_NE(port.name, name.c_str());
    termios t{};
    // On Linux the master reports the line settings of the slave, so this reads the rate that was
    // really set and not only the port's own record of it.
    ASSERT_EQ(tcgetattr(pty.master(), &t), 0);
    EXPECT_EQ(cfgetospeed(&t), B9600);

    serialClose(port);
    EXPECT_EQ(port.name, nullptr);
    EXPECT_EQ(port.baud, 0);
}

TEST_F(SerialTransport, AnUnlistedRateIsRefusedAndChangesNothing) {
    ASSERT_EQ(serialOpen(port, pty.slavePath().c_str()), 0);
    // 19200 is a valid termios rate, but the transport does not offer it. The refusal must come
    // before anything is stored, so baud is still 9600 afterwards.
    EXPECT_EQ(serialSetBaud(port, 19200), -4);
    EXPECT_EQ(port.baud, 9600);
    EXPECT_EQ(serialSetBaud(port, 57600), 0);
    EXPECT_EQ(port.baud, 57600);
    termios t{};
    ASSERT_EQ(tcgetattr(pty.master(), &t), 0);
    EXPECT_EQ(cfgetospeed(&t), B57600);
}

TEST_F(SerialTransport, ReadsNeverWaitAndEndTheBufferWithAZero) {
    ASSERT_EQ(serialOpen(port, pty.slavePath().c_str()), 0);
    // The filler 0x55 makes the zero after the data byte visible. The buffer needs two places: one
    // for the byte read and one for that zero.
    std::uint8_t buffer[2] = {0x55, 0x55};
    EXPECT_EQ(serialReadByte(&port, buffer), 0);
    EXPECT_EQ(serialReadByte(nullptr, buffer), -1);
    EXPECT_EQ(serialReadByte(&port, nullptr), -2);

    ASSERT_TRUE(pty.send({0x10, 0x20}));
    EXPECT_EQ(serialReadByte(&port, buffer), 1);
    EXPECT_EQ(buffer[0], 0x10);
    EXPECT_EQ(buffer[1], 0x00);
    // Filled again, since the zero from the first read would otherwise hide a second read that
    // writes none.
    buffer[1] = 0x55;
    EXPECT_EQ(serialReadByte(&port, buffer), 1);
    EXPECT_EQ(buffer[0], 0x20);
    EXPECT_EQ(buffer[1], 0x00);
    EXPECT_EQ(serialReadByte(&port, buffer), 0);
}

TEST_F(SerialTransport, AClosedPortFailsItsStatusQuery) {
    std::uint8_t buffer[2];
    EXPECT_EQ(serialReadByte(&port, buffer), -4);
    EXPECT_EQ(serialWriteByte(&port, 1), -4);
    EXPECT_EQ(serialWriteByte(nullptr, 1), -1);
    EXPECT_EQ(serialSetBaud(port, 57600), -2);
}

TEST_F(SerialTransport, APseudoTerminalHasNoErrorCountersAndThatIsNotAFailure) {
    ASSERT_EQ(serialOpen(port, pty.slavePath().c_str()), 0);
    // Starts with every bit set, so the zero expected below proves that the query wrote the
    // result.
    std::uint32_t conditions = 0xFFFFFFFF;
    EXPECT_EQ(platformQueryConditions(port.handle, conditions), 0);
    EXPECT_EQ(conditions, 0u);
    // The missing counters are remembered in the handle, and the write below must still go
    // through.
    EXPECT_TRUE(port.handle.countersMissing);
    EXPECT_EQ(serialWriteByte(&port, 0x33), 1);
    EXPECT_EQ(pty.receive(1), Bytes{0x33});
}

// Opens the port with the injected counters already in place, so that the open itself sees them.
class InjectedCounters : public SerialTransport {
protected:
    void SetUp() override {
        // The counts start above zero so that the tests can tell a rise since the last query from
        // a total.
        injectedCounters = LineCounters{.frame = 3, .overrun = 0, .parity = 1, .breaks = 5, .bufferOverrun = 0};
        injectedResult = 1;
        // Has to come before serialOpen: the counts found at the open are the baseline, and 3
        // frame errors or 5 breaks from earlier must not be reported.
        port.handle.readCounters = readInjectedCounters;
        ASSERT_EQ(serialOpen(port, pty.slavePath().c_str()), 0);
        ASSERT_FALSE(port.handle.countersMissing);
    }
    std::uint8_t buffer[2] = {};
};

TEST_F(InjectedCounters, ABreakIsReportedOnceBeforeTheNextByteAndReadingGoesOn) {
    // Breaks go from 5 to 6. That one rise gives one line on standard error at the next read, and
    // the read still delivers its byte.
    ++injectedCounters.breaks;
    ASSERT_TRUE(pty.send({0x42, 0x43}));
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(serialReadByte(&port, buffer), 1);
    EXPECT_EQ(buffer[0], 0x42);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "\nfBREAK\n");

    ::testing::internal::CaptureStderr();
    EXPECT_EQ(serialReadByte(&port, buffer), 1);
    EXPECT_EQ(buffer[0], 0x43);
    EXPECT_EQ(serialReadByte(&port, buffer), 0);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");

    // Frame errors rise by 2 but give a single line: a condition is reported as present, not
    // counted. The break comes out first although the frame count was raised first here.
    injectedCounters.frame += 2;
    ++injectedCounters.parity;
    ++injectedCounters.breaks;
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(serialReadByte(&port, buffer), 0);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "\nfBREAK\n\nfFRAME\n\nfRXPARITY\n") << "in table order";
}

TEST_F(InjectedCounters, CountsFromBeforeTheOpenAreNotReported) {
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(serialReadByte(&port, buffer), 0);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

TEST_F(InjectedCounters, AWriteClearsConditionsWithoutReportingThem) {
    ++injectedCounters.overrun;
    ::testing::internal::CaptureStderr();
    // The write makes the same status query and so uses up the overrun. The read after it finds no
    // new rise and prints nothing.
    EXPECT_EQ(serialWriteByte(&port, 0x01), 1);
    EXPECT_EQ(serialReadByte(&port, buffer), 0);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

TEST_F(InjectedCounters, AFailedStatusQueryIsMinusFour) {
    injectedResult = -1;
    EXPECT_EQ(serialReadByte(&port, buffer), -4);
    EXPECT_EQ(serialWriteByte(&port, 0x01), -4);
}

}  // namespace
}  // namespace hedlink::link_test
