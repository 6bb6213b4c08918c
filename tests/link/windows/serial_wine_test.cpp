// hedlink's Windows serial transport against the headset simulator. run_serial_wine_test.sh starts the
// simulator on pseudo-terminals, links them as COM ports of a Wine prefix and names the ports here:
//   HEDLINK_TEST_STREAM_PORT  the calm scenario (raw samples and once-a-second values at the real pace)
//   HEDLINK_TEST_REPLAY_PORT  large numbered packets (serial_replay.py), each taking about 30 ms to arrive
//   HEDLINK_TEST_QUIET_PORT   a simulator that sends nothing
//   HEDLINK_TEST_MISSING_PORT a COM port with no device behind it
// Without these the tests are skipped (the binary was run outside its runner).
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "hedlink.h"
#include "line_conditions.h"
#include "serial_port.h"
#include "test_support.h"
#include "wait_until.h"

namespace hedlink::link_test {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// An unset variable gives an empty string, since a std::string must not be built from a null
// pointer. SetUp takes an empty name as a reason to skip.
std::string portFromEnvironment(const char* variable) {
    const char* value = std::getenv(variable);
    return value != nullptr ? value : "";
}

// True when Wine runs this program: it opens serial devices without the share-mode check Windows makes.
bool underWine() {
    // Wine's ntdll exports wine_get_version and the one in Windows does not, so finding the
    // function identifies Wine.
    HMODULE ntdll = GetModuleHandleA("ntdll.dll");
    return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

// Holds the four port names and starts and ends each test with an empty connection table, so a
// connection left open by one test does not keep its port from the next.
class SerialWine : public ::testing::Test {
protected:
    void SetUp() override {
        streamPort = portFromEnvironment("HEDLINK_TEST_STREAM_PORT");
        replayPort = portFromEnvironment("HEDLINK_TEST_REPLAY_PORT");
        quietPort = portFromEnvironment("HEDLINK_TEST_QUIET_PORT");
        missingPort = portFromEnvironment("HEDLINK_TEST_MISSING_PORT");
        // One missing name is enough to skip. GTEST_SKIP returns from SetUp, and the test body is
        // then not run.
        if (streamPort.empty() || replayPort.empty() || quietPort.empty() || missingPort.empty())
            GTEST_SKIP() << "run through run_serial_wine_test.sh, which starts the simulators";
        freeAll();
    }
    void TearDown() override { freeAll(); }
    static void freeAll() {
        for (int id = 0; id < 128; ++id) HL_FreeConnection(id);
    }

    // Takes a new id and connects it to a serial port. It checks with EXPECT because the ASSERT
    // macros return without a value and so cannot be used in a function that returns the id. After
    // a failure the test goes on with an id that is not connected.
    int connect(const std::string& port, int baud = 57600) {
        int id = HL_GetNewConnectionId();
        EXPECT_GE(id, 0);
        EXPECT_EQ(HL_Connect(id, port.c_str(), baud, HL_SOURCE_SERIAL), 0) << port;
        return id;
    }

    std::string streamPort, replayPort, quietPort, missingPort;
};

// Reads single packets until `done` or the bound.
template <typename Done>
bool readUntil(int id, Done done, std::chrono::milliseconds bound = 10s) {
    const auto deadline = Clock::now() + bound;
    while (Clock::now() < deadline) {
        // Asks for one packet at a time, so that `done` can look at the table after each packet
        // before the next one overwrites it.
        const int result = HL_ReadPackets(id, 1);
        EXPECT_GE(result, kReadNothingWaiting) << "a read error";
        // Codes below -2 mean the source has ended or failed, so reading on is pointless. 0 and -2
        // only mean that no whole packet is there yet, and the loop goes round again without
        // sleeping.
        if (result < -2) return false;
        if (done()) return true;
    }
    return false;
}

TEST_F(SerialWine, PacketsFromTheSimulatorFillTheValueTable) {
    int id = connect(streamPort);
    // The status flags speak only for the latest read, and these values come in different packets.
    // Each flag is therefore kept here once seen, until all five are.
    bool raw = false, poor = false, attention = false, meditation = false, delta = false;
    // Starts outside the expected ranges, so a value that never arrives also fails the checks at
    // the end.
    float poorValue = -1, meditationValue = -1, deltaValue = -1;
    EXPECT_TRUE(readUntil(id,
                          [&] {
                              if (HL_GetValueStatus(id, HL_VAL_RAW)) raw = true;
                              if (HL_GetValueStatus(id, HL_VAL_POOR_SIGNAL))
                                  poor = true, poorValue = HL_GetValue(id, HL_VAL_POOR_SIGNAL);
                              if (HL_GetValueStatus(id, HL_VAL_ATTENTION)) attention = true;
                              if (HL_GetValueStatus(id, HL_VAL_MEDITATION))
                                  meditation = true, meditationValue = HL_GetValue(id, HL_VAL_MEDITATION);
                              if (HL_GetValueStatus(id, HL_VAL_DELTA))
                                  delta = true, deltaValue = HL_GetValue(id, HL_VAL_DELTA);
                              return raw && poor && attention && meditation && delta;
                          }))
        << "raw " << raw << ", poor signal " << poor << ", attention " << attention << ", meditation " << meditation
        << ", delta " << delta;
    EXPECT_EQ(poorValue, 0.0f) << "the calm scenario has good contact";
    EXPECT_GE(meditationValue, 0.0f);
    EXPECT_LE(meditationValue, 100.0f);
    EXPECT_GT(deltaValue, 0.0f);
}

// Packet n of the replay carries meditation n % 256 (serial_replay.py). A tight loop of single-packet reads
// sees most packets arrive in pieces: a call that gets bytes but no whole packet answers 0, and the call
// that gets the rest counts the packet.
TEST_F(SerialWine, APacketSplitOverTwoReadsIsCountedWhenItsLastByteArrives) {
    int id = connect(replayPort);
    int splits = 0, packets = 0;
    // No packet seen yet. The replay may be at any number when the test connects, so the first
    // value is only taken as the starting point.
    int previous = -1;
    bool pieceWaiting = false;
    const auto deadline = Clock::now() + 20s;
    while (packets < 20 && Clock::now() < deadline) {
        const int result = HL_ReadPackets(id, 1);
        ASSERT_GE(result, kReadNothingWaiting);
        // Stays set over later calls that find nothing, until a call completes the packet.
        if (result == 0) pieceWaiting = true;
        if (result != 1) continue;
        const int value = static_cast<int>(HL_GetValue(id, HL_VAL_MEDITATION));
        // The remainder covers the step from 255 back to 0: (255 + 1) % 256 is 0.
        if (previous >= 0) EXPECT_EQ(value, (previous + 1) % 256) << "packets arrive whole and in order";
        // Each replay packet carries attention as 255 minus meditation, so 40 comes with 215. A
        // mix of two packets in the table would break this sum.
        EXPECT_EQ(HL_GetValue(id, HL_VAL_ATTENTION), static_cast<float>(255 - value));
        previous = value;
        ++packets;
        // Counts packets that needed more than one call. At least one is required below, or the
        // test would not have tried the split case at all.
        if (pieceWaiting) ++splits;
        pieceWaiting = false;
    }
    EXPECT_EQ(packets, 20);
    EXPECT_GT(splits, 0) << "no packet arrived in two pieces";
}

TEST_F(SerialWine, AQuietPortAnswersMinusTwoAtOnceAndTakesBytes) {
    int id = connect(quietPort);
    const auto start = Clock::now();
    EXPECT_EQ(HL_ReadPackets(id, 1), kReadNothingWaiting);
    // A negative count must give the same answer on an empty queue and not wait for data.
    EXPECT_EQ(HL_ReadPackets(id, -1), kReadNothingWaiting);
    EXPECT_LT(Clock::now() - start, 1s) << "a read never waits";
    // The argument is an int, and a value above 255 is accepted as well. Only the result is
    // checked here, not the byte that goes out.
    EXPECT_EQ(HL_SendByte(id, 0x1A5), 0);
    EXPECT_EQ(HL_SendByte(id, 0x13), 0);
}

TEST_F(SerialWine, AMissingPortCannotBeOpened) {
    hedlink::SerialPort port;
    // The transport itself tells a missing device (-3) from other failures, while HL_Connect below
    // answers kCannotOpen.
    EXPECT_EQ(hedlink::serialOpen(port, missingPort.c_str()), -3);
    EXPECT_FALSE(hedlink::serialIsOpen(port));
    EXPECT_EQ(hedlink::serialOpen(port, "\\\\.\\NoSuchDevice"), -3);

    int id = HL_GetNewConnectionId();
    EXPECT_EQ(HL_Connect(id, missingPort.c_str(), 57600, HL_SOURCE_SERIAL), kCannotOpen);
    // The failed connect must leave the id without a source, so a read reports the end and not an
    // empty queue.
    EXPECT_EQ(HL_ReadPackets(id, 1), kReadEnded) << "nothing is open";
}

// Passes the error codes straight to the mapping function, which covers failures that are hard to
// bring about with a real port. Only a missing file and a semaphore timeout count as "no such
// device" (-3); the other codes listed give -4.
TEST_F(SerialWine, OpenFailuresMapToTheirCodes) {
    const struct {
        // The source line of the table row, put into the failure trace so that a failing case can
        // be found.
        int line;
        unsigned long error;
        int result;
    } cases[] = {
        {__LINE__, ERROR_FILE_NOT_FOUND, -3},    {__LINE__, ERROR_SEM_TIMEOUT, -3},
        {__LINE__, ERROR_ACCESS_DENIED, -4},     {__LINE__, ERROR_PATH_NOT_FOUND, -4},
        {__LINE__, ERROR_SHARING_VIOLATION, -4}, {__LINE__, ERROR_INVALID_NAME, -4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "case at line " << c.line);
        EXPECT_EQ(hedlink::openFailureResult(c.error), c.result);
    }
}

TEST_F(SerialWine, APortHeldByAnotherOpenerCannotBeConnected) {
    int first = connect(quietPort);
    // Comes after the first connect, so under Wine the test still shows that the port opens.
    // TearDown frees that connection.
    if (underWine())
        GTEST_SKIP() << "Wine opens serial devices without the share-mode check, so a second opener gets in";
    int second = HL_GetNewConnectionId();
    EXPECT_EQ(HL_Connect(second, quietPort.c_str(), 57600, HL_SOURCE_SERIAL), kCannotOpen);
    // The same refusal seen one level lower: the transport's -4 is what HL_Connect reports as
    // kCannotOpen.
    hedlink::SerialPort port;
    EXPECT_EQ(hedlink::serialOpen(port, quietPort.c_str()), -4) << "access denied";
    // Disconnecting must close the device handle. The second id then connects to the same port
    // although its first attempt failed.
    HL_Disconnect(first);
    EXPECT_EQ(HL_Connect(second, quietPort.c_str(), 57600, HL_SOURCE_SERIAL), 0) << "free again";
}

TEST_F(SerialWine, OpeningSets9600Baud8N1AndKeepsFlowControl) {
    // Another program left the line at 2400 baud, 7E2, with hardware flow control.
    HANDLE device = CreateFileA(quietPort.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(device, INVALID_HANDLE_VALUE);
    DCB before{};
    // GetCommState needs the structure's size filled in before the call.
    before.DCBlength = sizeof before;
    ASSERT_TRUE(GetCommState(device, &before));
    before.BaudRate = 2400;
    before.ByteSize = 7;
    before.Parity = EVENPARITY;
    before.StopBits = TWOSTOPBITS;
    before.fOutxCtsFlow = TRUE;
    before.fRtsControl = RTS_CONTROL_HANDSHAKE;
    ASSERT_TRUE(SetCommState(device, &before));
    // Reads the settings back, because a driver may accept a request and keep only part of it.
    // From here on `before` holds what the port really has, and the comparisons below rely on
    // that.
    ASSERT_TRUE(GetCommState(device, &before));
    // The handle was opened with share mode 0, so it has to be closed before serialOpen can get
    // the port.
    CloseHandle(device);
    // What the port kept of it (Wine keeps neither 7 data bits nor parity on a pseudo-terminal).
    ASSERT_TRUE(before.fOutxCtsFlow) << "hardware flow control";
    ASSERT_EQ(before.BaudRate, 2400u);
    ASSERT_EQ(before.StopBits, TWOSTOPBITS);

    hedlink::SerialPort port;
    ASSERT_EQ(hedlink::serialOpen(port, quietPort.c_str()), 0);
    EXPECT_EQ(port.baud, 9600);
    // Asks the device anew on each call, so every check sees the present line settings and not an
    // earlier copy.
    auto line = [&] {
        DCB dcb{};
        dcb.DCBlength = sizeof dcb;
        EXPECT_TRUE(GetCommState(static_cast<HANDLE>(port.handle.device), &dcb));
        return dcb;
    };
    DCB opened = line();
    EXPECT_EQ(opened.BaudRate, 9600u);
    EXPECT_EQ(opened.ByteSize, 8);
    EXPECT_EQ(opened.Parity, NOPARITY);
    EXPECT_EQ(opened.StopBits, ONESTOPBIT);
    // Compared with what the port had and not with fixed values: the open sets rate, data bits,
    // parity and stop bits, and must leave the flow control fields alone.
    EXPECT_EQ(opened.fOutxCtsFlow, before.fOutxCtsFlow) << "flow control stays as the port had it";
    EXPECT_EQ(opened.fRtsControl, before.fRtsControl);
    EXPECT_EQ(opened.fOutX, before.fOutX);

    COMMTIMEOUTS timeouts{};
    ASSERT_TRUE(GetCommTimeouts(static_cast<HANDLE>(port.handle.device), &timeouts));
    // An interval of MAXDWORD with both totals at 0 makes ReadFile return at once with the bytes
    // already received, even if there are none. This is what keeps a read from waiting.
    EXPECT_EQ(timeouts.ReadIntervalTimeout, MAXDWORD);
    EXPECT_EQ(timeouts.ReadTotalTimeoutMultiplier, 0u);
    EXPECT_EQ(timeouts.ReadTotalTimeoutConstant, 0u);

    // 19200 is a rate Windows knows, but not one the transport offers, so it is refused before the
    // device is touched.
    EXPECT_EQ(hedlink::serialSetBaud(port, 19200), -4);
    EXPECT_EQ(line().BaudRate, 9600u) << "a refused rate changes nothing";
    EXPECT_EQ(hedlink::serialSetBaud(port, 115200), 0);
    EXPECT_EQ(line().BaudRate, 115200u);
    EXPECT_EQ(port.baud, 115200);
    hedlink::serialClose(port);
    EXPECT_EQ(port.baud, 0);
    EXPECT_FALSE(hedlink::serialIsOpen(port));
}

TEST_F(SerialWine, TheAutoReadTimerFillsTheValueTable) {
    int id = connect(streamPort);
    ASSERT_EQ(HL_EnableAutoRead(id, 1), 0);
    // Each tick clears the flags, so the test watches the values: the once-a-second packet brings a
    // delta power above 0, and the raw samples keep changing.
    bool seen = false;
    // Taken after the ticker has started, so it may be the initial 0 or already a sample. Any
    // later value that differs counts as a change.
    float firstRaw = HL_GetValue(id, HL_VAL_RAW);
    bool rawChanged = false;
    // The result is not used: the two flags are checked one by one below, so that a failure says
    // which kind of packet was missing.
    stillpoint::test_support::waitUntil(
        [&] {
            // Once true it stays true, so the two conditions need not hold in the same poll.
            seen = seen || HL_GetValue(id, HL_VAL_DELTA) > 0.0f;
            rawChanged = rawChanged || HL_GetValue(id, HL_VAL_RAW) != firstRaw;
            return seen && rawChanged;
        },
        10s, 5ms);
    EXPECT_TRUE(seen) << "no once-a-second packet within 10 s";
    EXPECT_TRUE(rawChanged) << "no raw samples";
    EXPECT_EQ(HL_EnableAutoRead(id, 0), 0);
    EXPECT_EQ(HL_EnableAutoRead(id, 0), 0) << "already off";
    HL_Disconnect(id);
}

// ClearCommError's conditions become the standard-error lines, in their fixed order.
TEST(SerialConditions, EveryErrorAndStatusConditionHasItsLine) {
    const struct {
        int line;
        DWORD errors;
        // Sets fields of a zeroed COMSTAT; null leaves it all zero. The lambdas in the table
        // capture nothing and so convert to this plain function pointer.
        void (*status)(COMSTAT&);
        const char* text;
    } cases[] = {
        {__LINE__, CE_IOE, nullptr, "\nfIOE\n"},
        {__LINE__, CE_OOP, nullptr, "\nfOOP\n"},
        {__LINE__, CE_PTO, nullptr, "\nfPTO\n"},
        {__LINE__, CE_MODE, nullptr, "\nfMODE\n"},
        {__LINE__, CE_BREAK, nullptr, "\nfBREAK\n"},
        {__LINE__, CE_FRAME, nullptr, "\nfFRAME\n"},
        {__LINE__, CE_RXOVER, nullptr, "\nfRXOVER\n"},
        {__LINE__, CE_TXFULL, nullptr, "\nfTXFULL\n"},
        {__LINE__, CE_OVERRUN, nullptr, "\nfOVERRUN\n"},
        {__LINE__, CE_RXPARITY, nullptr, "\nfRXPARITY\n"},
        {__LINE__, 0, [](COMSTAT& s) { s.fCtsHold = 1; }, "\nfCtsHold\n"},
        {__LINE__, 0, [](COMSTAT& s) { s.fDsrHold = 1; }, "\nfDsrHold\n"},
        {__LINE__, 0, [](COMSTAT& s) { s.fRlsdHold = 1; }, "\nfRlsdHold\n"},
        {__LINE__, 0, [](COMSTAT& s) { s.fXoffHold = 1; }, "\nfXoffHold\n"},
        {__LINE__, 0, [](COMSTAT& s) { s.fXoffSent = 1; }, "\nfXoffSent\n"},
        {__LINE__, 0, [](COMSTAT& s) { s.fEof = 1; }, "\nfEof\n"},
        {__LINE__, 0, [](COMSTAT& s) { s.fTxim = 1; }, "\nfTxim\n"},
        {__LINE__, 0, [](COMSTAT& s) { s.cbOutQue = 3; }, "\ncbOutQue\n"},
        {__LINE__, 0, [](COMSTAT& s) { s.cbInQue = 40; }, ""},
        {__LINE__, CE_RXPARITY | CE_BREAK | CE_IOE, [](COMSTAT& s) { s.cbOutQue = 1, s.fCtsHold = 1; },
         "\nfIOE\n\nfBREAK\n\nfRXPARITY\n\nfCtsHold\n\ncbOutQue\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "case at line " << c.line);
        // A new zeroed structure for each case, so no flag carries over from the one before.
        COMSTAT status{};
        if (c.status != nullptr) c.status(status);
        // The writer takes any FILE*, so the lines go to a temporary file and can be read back.
        // tmpfile opens in binary mode, which keeps "\n" from becoming CR LF on Windows.
        std::FILE* out = std::tmpfile();
        ASSERT_NE(out, nullptr);
        hedlink::writeLineConditions(out, hedlink::conditionsFromCommStatus(c.errors, status));
        // Changing from writing to reading on one stream needs a reposition in between, and the
        // text has to be read from its start.
        std::rewind(out);
        std::string written;
        // `ch` is an int so that EOF stays distinct from every byte value.
        for (int ch; (ch = std::fgetc(out)) != EOF;) written += static_cast<char>(ch);
        std::fclose(out);
        // The whole text is compared, so an extra line fails as well as a missing one. Bytes
        // waiting for input (cbInQue) give no line, and in the combined case the errors come
        // before the status conditions, whatever order the bits were set in.
        EXPECT_EQ(written, c.text);
    }
}

}  // namespace
}  // namespace hedlink::link_test
