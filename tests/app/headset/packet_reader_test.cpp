// The packet reader: what one packet hands over, in which order, and how the thread pauses and ends.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "hedlink.h"
#include "headset_fakes.h"
#include "packet_reader.h"
#include "wait_until.h"

namespace stillpoint::headset_test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::Pair;

// What reached QMX_SIG_DataStream: (type, value).
std::mutex streamMutex;
// Filled by the reader thread and read by the test thread, so it is touched only under
// streamMutex. It lives at file level because the plain callback below has no access to the
// fixture.
std::vector<std::pair<int, int>> streamed;

int recordDataStream(int type, const int16_t* data, int count) {
    std::lock_guard lock(streamMutex);
    // The reader must pass one value per call. Any other count records -99999, which lies outside
    // the 16-bit range and so cannot be mistaken for a real value.
    streamed.emplace_back(type, count == 1 ? data[0] : -99999);
    return 0;
}

// Returns a copy, so the caller can examine it without the lock while the reader thread goes on
// adding.
std::vector<std::pair<int, int>> streamedSoFar() {
    std::lock_guard lock(streamMutex);
    return streamed;
}

// Opens the connection on the fake link directly, without a ConnectionKeeper, so each test builds
// its own PacketReader and decides whether a thread runs at all.
class PacketReaderTest : public ::testing::Test {
protected:
    PacketReaderTest() {
        {
            std::lock_guard lock(streamMutex);
            // The list outlives each fixture, so values from an earlier test must be dropped here.
            streamed.clear();
        }
        state.algoEntry.dataStreamFn = &recordDataStream;
        id = link.newConnectionId();
        link.setConnectResult(kPort, 0);
        link.connectSerial(id, kPort, 57600);
    }

    CallLog calls;
    ProgramState state;
    FakeLink link{calls};
    int id = -1;
    std::atomic<long> waits{0};
};

// A Packet is a map sorted by type, so the order written here has no effect; the order of the
// calls comes from the reader. Zeros are handed over too: a value counts when it is present, not
// when it is nonzero.
TEST_F(PacketReaderTest, HandsOverPoorSignalAttentionMeditationThenStoresTheBands) {
    link.queuePacket(kPort, {{HL_VAL_MEDITATION, 0.0F},
                             {HL_VAL_POOR_SIGNAL, 200.0F},
                             {HL_VAL_ATTENTION, 0.0F},
                             {HL_VAL_DELTA, 12.75F},
                             {HL_VAL_THETA, 2.0F},
                             {HL_VAL_ALPHA1, 3.0F},
                             {HL_VAL_ALPHA2, 4.0F},
                             {HL_VAL_BETA1, 5.0F},
                             {HL_VAL_BETA2, 6.0F},
                             {HL_VAL_GAMMA1, 7.0F},
                             {HL_VAL_GAMMA2, 8.9F}});
    PacketReader reader(state, link, id, std::make_unique<CountingWait>(waits));

    EXPECT_EQ(reader.readOnePacket(), PacketReader::Read::Values);

    EXPECT_THAT(streamedSoFar(), ElementsAre(Pair(QMX_DATA_POOR_SIGNAL, 200), Pair(QMX_DATA_ATTENTION, 0),
                                             Pair(QMX_DATA_MEDITATION, 0)));
    EXPECT_EQ(state.poorSignalValue, 200);
    // Bands are stored and not streamed, and they lose their fraction: 12.75 becomes 12 and 8.9
    // becomes 8.
    const float expected[kBandCount] = {12.0F, 2.0F, 3.0F, 4.0F, 5.0F, 6.0F, 7.0F, 8.0F};
    for (std::size_t b = 0; b < kBandCount; ++b) {
        EXPECT_EQ(state.bandPower[b].load(), expected[b]) << "band " << b;
    }
}

TEST_F(PacketReaderTest, RawSampleOnlyPacketHandsNothingOver) {
    // A marker value: it would change if a packet without bands overwrote the stored ones.
    state.bandPower[0] = 77.0F;
    link.queuePacket(kPort, {{HL_VAL_RAW, -512.0F}});
    PacketReader reader(state, link, id, std::make_unique<CountingWait>(waits));

    // Packet means something was read but held nothing to hand over; Nothing means the queue was
    // empty.
    EXPECT_EQ(reader.readOnePacket(), PacketReader::Read::Packet);
    EXPECT_EQ(reader.readOnePacket(), PacketReader::Read::Nothing);

    EXPECT_THAT(streamedSoFar(), IsEmpty());
    EXPECT_EQ(state.bandPower[0].load(), 77.0F);
}

TEST_F(PacketReaderTest, ValuesBecomeSixteenBitIntegersByTruncation) {
    struct Row {
        int line;
        float value;
        int handedOver;
    };
    // Fractions are cut toward zero, so -3.7 gives -3. Larger values wrap: 70000 - 65536 = 4464
    // and 40000 - 65536 = -25536. Infinity becomes the largest integer, whose low 16 bits are all
    // ones, hence -1. A plain C++ cast of NaN or infinity to an integer is undefined, so these two
    // rows need explicit handling in the conversion.
    const Row rows[] = {
        {__LINE__, 54.99F, 54},
        {__LINE__, -3.7F, -3},
        {__LINE__, 70000.0F, 4464},  // low 16 bits
        {__LINE__, 40000.0F, -25536},
        {__LINE__, std::numeric_limits<float>::quiet_NaN(), 0},
        {__LINE__, std::numeric_limits<float>::infinity(), -1},  // saturated, then the low 16 bits
    };
    PacketReader reader(state, link, id, std::make_unique<CountingWait>(waits));
    for (const Row& row : rows) {
        SCOPED_TRACE(row.line);
        {
            std::lock_guard lock(streamMutex);
            streamed.clear();
        }
        link.queuePacket(kPort, {{HL_VAL_ATTENTION, row.value}});
        ASSERT_EQ(reader.readOnePacket(), PacketReader::Read::Values);
        EXPECT_THAT(streamedSoFar(), ElementsAre(Pair(QMX_DATA_ATTENTION, row.handedOver)));
    }
}

// The missing function must skip only the call; storing the values in the state does not depend on
// it.
TEST_F(PacketReaderTest, NoLibraryBoundStillKeepsTheBandsAndPoorSignal) {
    state.algoEntry.dataStreamFn = nullptr;
    link.queuePacket(kPort, {{HL_VAL_POOR_SIGNAL, 26.0F}, {HL_VAL_GAMMA2, 31.0F}});
    PacketReader reader(state, link, id, std::make_unique<CountingWait>(waits));

    EXPECT_EQ(reader.readOnePacket(), PacketReader::Read::Values);
    EXPECT_EQ(state.poorSignalValue, 26);
    EXPECT_EQ(state.bandPower[7].load(), 31.0F);
}

TEST_F(PacketReaderTest, ThreadReadsEveryPacketPausesBetweenBatchesAndEndsOnStop) {
    for (int i = 1; i <= 50; ++i) {
        link.queuePacket(kPort, {{HL_VAL_MEDITATION, static_cast<float>(i)}});
    }
    std::atomic<long> pauses{0};
    auto wait = std::make_unique<CountingWait>(waits, &pauses);
    // Ownership moves to the reader on the next line, so this reference is the test's only way to
    // the wait afterwards.
    CountingWait& seen = *wait;
    PacketReader reader(state, link, id, std::move(wait));
    reader.start();

    // Five waits for data can add up only once reads come back empty, so both conditions together
    // show that the queue was drained and the reader then went quiet.
    test_support::waitUntil([&] { return streamedSoFar().size() >= 50 && waits >= 5; }, std::chrono::seconds(20),
                            std::chrono::milliseconds(2));
    // Copied before stop(), while the running reader still holds the wait.
    const std::int64_t longestPause = seen.longestPause;
    reader.stop();
    const long readsAtStop = link.reads();

    const auto handed = streamedSoFar();
    // This must be an ASSERT, since the loop below indexes 50 entries.
    ASSERT_EQ(handed.size(), 50U);
    for (int i = 0; i < 50; ++i) {
        EXPECT_EQ(handed[static_cast<std::size_t>(i)].second, i + 1);
    }
    // After the packets it let the next ones gather for one batch time; then, with the link
    // quiet, it waited for data between reads rather than asking again at once.
    EXPECT_GE(pauses.load(), 1);
    // CountingWait sleeps for at most 1 ms but records the duration it was asked for, so the full
    // batch time can be checked without waiting for it.
    EXPECT_EQ(longestPause, std::chrono::nanoseconds(ReadPacing::kBatch).count());
    EXPECT_GE(waits.load(), 5);
    // Besides the 50 packet reads, each further read must be paid for by a wait or a pause, with
    // one spare for the read under way at the stop. With 5 waits and 1 pause the limit is 57; a
    // reader that polled without waiting would exceed it.
    EXPECT_LE(link.reads(), 50 + waits.load() + pauses.load() + 1);
    // Each fake sleep lasts about 1 ms, so a thread still running would very likely read again
    // within these 20 ms.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(link.reads(), readsAtStop);
    reader.stop();  // a second stop does nothing
}

}  // namespace
}  // namespace stillpoint::headset_test
