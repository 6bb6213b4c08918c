// What the simulator writes, read back through hedlink: from a file of captured bytes and live from the
// pseudo-terminal, including the program closing and reopening the port.

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <thread>

#include "hedlink.h"
#include "hedlink_reader.h"
#include "packet_encoder.h"
#include "packet_schedule.h"
#include "pty_port.h"
#include "temp_folder.h"
#include "wait_until.h"

namespace headsetsim::tools_test {
namespace {

using namespace std::chrono_literals;

// Seconds with values at the edges of every field.
std::vector<SecondValues> edgeSeconds() {
    return {
        {0, 50, 60, {2500, 900, 3600, 1600, 700, 700, 300, 200}},
        {200, 0, 0, {0, 1, 255, 256, 65535, 65536, 0x7FFFFE, kBandPowerSignedMax}},
        {255, 255, 255, {-1, -2, kBandPowerMin, 0x800000, kBandPowerMax, 123456, 7, 42}},
        {26, 1, 100, {160000, 90000, 48000, 39000, 32000, 20000, 10000, 6400}},
    };
}

// What a receiver that reads band powers as signed 24-bit numbers gets back.
SecondValues asReceived(SecondValues v) {
    for (std::int32_t& p : v.bandPower) p = (p & 0x800000) ? (p & 0xFFFFFF) - 0x1000000 : (p & 0xFFFFFF);
    return v;
}

// The stream of `seconds` with raw samples, and the samples themselves.
std::vector<std::uint8_t> streamOf(const std::vector<SecondValues>& seconds, std::vector<std::int16_t>& samples) {
    RawSignal raw(11, true);
    std::vector<std::uint8_t> bytes;
    std::array<std::int16_t, kSamplesPerSecond> second;
    for (const SecondValues& v : seconds) {
        raw.nextSecond(v.bandPower, second);
        for (std::int16_t s : second) {
            appendRawSamplePacket(bytes, s);
            samples.push_back(s);
        }
        appendSecondPacket(bytes, v);
    }
    return bytes;
}

// Splits `bytes` into packets and checks each frame and checksum independently of hedlink.
int countValidPackets(const std::vector<std::uint8_t>& bytes) {
    int packets = 0;
    std::size_t i = 0;
    while (i < bytes.size()) {
        EXPECT_EQ(bytes[i], 0xAA);
        EXPECT_EQ(bytes[i + 1], 0xAA);
        const std::size_t length = bytes[i + 2];
        EXPECT_LE(length, kMaxPayload);
        unsigned sum = 0;
        for (std::size_t k = 0; k < length; ++k) sum += bytes[i + 3 + k];
        EXPECT_EQ(bytes[i + 3 + length], static_cast<std::uint8_t>(~sum)) << "packet " << packets;
        i += length + 4;
        ++packets;
    }
    EXPECT_EQ(i, bytes.size());
    return packets;
}

TEST(HedlinkRoundTripTest, CapturedBytesDecodeToTheValuesAndSamplesSent) {
    const auto seconds = edgeSeconds();
    std::vector<std::int16_t> samples;
    const auto bytes = streamOf(seconds, samples);
    EXPECT_EQ(countValidPackets(bytes), static_cast<int>(seconds.size() * (kSamplesPerSecond + 1)));

    stillpoint::test_support::TempFolder dir;
    const auto file = dir / "captured.bin";
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));

    const int id = HL_GetNewConnectionId();
    ASSERT_GE(id, 0);
    ASSERT_EQ(HL_Connect(id, file.c_str(), 57600, HL_SOURCE_FILE), 0);
    std::vector<std::int16_t> gotSamples;
    std::vector<SecondValues> gotSeconds;
    int n;
    while ((n = HL_ReadPackets(id, 1)) == 1) {
        const ReadPacket p = takePacket(id);
        EXPECT_NE(p.raw.has_value(), p.values.has_value());
        if (p.raw) gotSamples.push_back(*p.raw);
        if (p.values) {
            EXPECT_EQ(gotSamples.size(), (gotSeconds.size() + 1) * kSamplesPerSecond);  // after its second's samples
            gotSeconds.push_back(*p.values);
        }
    }
    EXPECT_EQ(n, -3);  // the end of the file
    HL_FreeConnection(id);
    EXPECT_EQ(gotSamples, samples);
    ASSERT_EQ(gotSeconds.size(), seconds.size());
    for (std::size_t i = 0; i < seconds.size(); ++i) EXPECT_EQ(gotSeconds[i], asReceived(seconds[i])) << "second " << i;
}

class PtyRoundTripTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        port_ = PtyPort::open(error);
        ASSERT_TRUE(port_) << error;
        id_ = HL_GetNewConnectionId();
        ASSERT_GE(id_, 0);
    }
    void TearDown() override { HL_FreeConnection(id_); }

    int connect() { return HL_Connect(id_, port_->slavePath().c_str(), 57600, HL_SOURCE_SERIAL); }

    // Sends second `i` (no raw samples) with its number in the attention value.
    void sendSecond(int i) {
        std::vector<std::uint8_t> packet;
        SecondValues v{0, static_cast<std::uint8_t>(i), 1, {i, 2, 3, 4, 5, 6, 7, 8}};
        appendSecondPacket(packet, v);
        EXPECT_TRUE(port_->send(packet));
    }

    // Reads until the second numbered `i` arrives; returns the numbers seen on the way.
    std::vector<int> readThrough(int i) {
        std::vector<int> seen;
        EXPECT_TRUE(readSerialUntil(id_,
                                    [&](const ReadPacket& p) {
                                        if (p.values) seen.push_back(p.values->attention);
                                        return p.values && p.values->attention == i;
                                    }))
            << "second " << i << " never arrived";
        return seen;
    }

    std::unique_ptr<PtyPort> port_;
    int id_ = -1;
};

TEST_F(PtyRoundTripTest, LiveStreamDecodesToTheValuesSent) {
    ASSERT_EQ(connect(), 0);
    const auto seconds = edgeSeconds();
    std::vector<std::int16_t> samples;
    const auto bytes = streamOf(seconds, samples);
    // In packet-sized pieces, as the simulator writes them, while the reader drains the port. A reader
    // that gives up stops the writer too, which would otherwise wait for room forever.
    std::atomic<bool> reading{true};
    std::thread writer([&] {
        std::size_t i = 0;
        while (i < bytes.size()) {
            const std::size_t size = bytes[i + 2] + 4u;
            while (!port_->send({bytes.data() + i, size})) {
                if (!reading.load()) return;
                std::this_thread::sleep_for(1ms);
            }
            i += size;
        }
    });
    std::vector<std::int16_t> gotSamples;
    std::vector<SecondValues> gotSeconds;
    EXPECT_TRUE(readSerialUntil(id_, [&](const ReadPacket& p) {
        if (p.raw) gotSamples.push_back(*p.raw);
        if (p.values) gotSeconds.push_back(*p.values);
        return gotSeconds.size() == seconds.size();
    }));
    reading = false;
    writer.join();
    EXPECT_EQ(gotSamples, samples);
    ASSERT_EQ(gotSeconds.size(), seconds.size());
    for (std::size_t i = 0; i < seconds.size(); ++i) EXPECT_EQ(gotSeconds[i], asReceived(seconds[i])) << "second " << i;
}

TEST_F(PtyRoundTripTest, StreamGoesOnWhenTheProgramClosesAndReopensThePort) {
    int next = 1;
    for (int session = 0; session < 3; ++session) {
        SCOPED_TRACE(session);
        ASSERT_EQ(connect(), 0);
        for (int k = 0; k < 5; ++k) sendSecond(next + k);
        const auto seen = readThrough(next + 4);
        // Every second sent while the port was open arrives, in order.
        std::vector<int> expected;
        for (int k = 0; k < 5; ++k) expected.push_back(next + k);
        EXPECT_EQ(seen, expected);
        next += 5;
        HL_Disconnect(id_);
        // The headset keeps sending while nobody listens; nothing of it blocks or breaks the port.
        for (int k = 0; k < 3; ++k) sendSecond(next + k);
        next += 3;
        port_->service();
    }
    EXPECT_EQ(port_->droppedBytes(), 0u);
}

TEST_F(PtyRoundTripTest, NeverBlocksWhenNobodyReadsAndRecoversWhole) {
    std::vector<std::uint8_t> packet;
    appendRawSamplePacket(packet, 1234);
    const auto start = std::chrono::steady_clock::now();
    int accepted = 0;
    for (int i = 0; i < 200000; ++i) accepted += port_->send(packet) ? 1 : 0;  // 1.6 MB, far beyond the buffer
    EXPECT_LT(std::chrono::steady_clock::now() - start, 20s);
    EXPECT_GT(port_->droppedBytes(), 0u);
    EXPECT_EQ(port_->droppedBytes() + accepted * packet.size(), 200000 * packet.size());

    // The reader starts afresh on opening, and packets after that arrive whole.
    ASSERT_EQ(connect(), 0);
    port_->service();
    for (int k = 1; k <= 3; ++k) sendSecond(k);
    const auto seen = readThrough(3);
    ASSERT_FALSE(seen.empty()) << "nothing arrived";
    EXPECT_EQ(seen.back(), 3);
}

TEST_F(PtyRoundTripTest, ExclusiveMarkLeftBehindIsClearedWhenThePortCloses) {
    // A program that dies while holding the port leaves its exclusive mark on the terminal, which outlives
    // it; nobody but the superuser could open the port again.
    const int crashed = ::open(port_->slavePath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(crashed, 0);
    ASSERT_EQ(::ioctl(crashed, TIOCEXCL), 0);
    ::close(crashed);
    const int probe = ::open(port_->slavePath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (probe < 0) GTEST_SKIP() << "cannot look at the port while it is marked (not running as the superuser)";
    int exclusive = 0;
    if (::ioctl(probe, TIOCGEXCL, &exclusive) != 0) {
        ::close(probe);
        GTEST_SKIP() << "the kernel cannot report the exclusive mark";
    }
    EXPECT_EQ(exclusive, 1);
    EXPECT_TRUE(stillpoint::test_support::waitUntil(
        [&] {
            port_->service();
            ::ioctl(probe, TIOCGEXCL, &exclusive);
            return exclusive == 0;
        },
        10s, 2ms));
    ::close(probe);
    EXPECT_EQ(connect(), 0);
}

}  // namespace
}  // namespace headsetsim::tools_test
