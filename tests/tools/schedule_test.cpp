// When the stream's bytes fall due on the timeline.

#include <gtest/gtest.h>

#include <vector>

#include "packet_encoder.h"
#include "packet_schedule.h"
#include "replay_schedule.h"

namespace headsetsim::tools_test {
namespace {

// Schedules are driven with made-up clock times, so no test waits for real time. emitDue hands the
// sink whatever has fallen due up to and including the given time, and nextDue tells when the next
// item is due, or nothing once the stream is over. For packets, the collecting sink counts samples
// and notes how many came before each values packet, which proves the order as well as the totals.
// The replay tests gather raw bytes instead and compare them with the recording.
struct Collected {
    int raw = 0;
    std::vector<int> valuesAfterRaw;  // raw packets seen before each value packet
    std::size_t bytes = 0;
};

// The sink keeps a reference to c, so c must outlive it. Byte 3 of a packet tells samples from
// values, and another kind fails the test.
ByteSchedule::Sink collectInto(Collected& c) {
    return [&c](std::span<const std::uint8_t> packet) {
        c.bytes += packet.size();
        if (packet[3] == kRowRawSample)
            ++c.raw;
        else if (packet[3] == kRowPoorSignal)
            c.valuesAfterRaw.push_back(c.raw);
        else
            ADD_FAILURE() << "unexpected packet";
    };
}

// The rows hold default values, since only their number matters to the timing.
std::unique_ptr<SecondSource> seconds(int count) { return makeTimelineSource(std::vector<SecondValues>(count), false); }

TEST(PacketScheduleTest, SendsFiveHundredTwelveSamplesThenTheValuesEachSecond) {
    PacketSchedule schedule(seconds(3), std::make_unique<RawSignal>(1, false), std::nullopt);
    Collected c;
    schedule.emitDue(0.0, collectInto(c));
    EXPECT_EQ(c.raw, 1);  // sample 0 at time 0
    schedule.emitDue(0.5, collectInto(c));
    // Sample n is due at n / 512 s. At 0.5 s that covers samples 0 to 256, which makes 257, and
    // sample 257 is next.
    EXPECT_EQ(c.raw, 257);
    EXPECT_NEAR(*schedule.nextDue(), 257.0 / 512, 1e-9);
    schedule.emitDue(511.0 / 512, collectInto(c));
    EXPECT_EQ(c.raw, 512);
    EXPECT_EQ(c.valuesAfterRaw, std::vector<int>{512});  // right behind the last sample
    EXPECT_EQ(*schedule.nextDue(), 1.0);
    // One late call must catch up on everything missed, still in order, and stop when the rows run
    // out.
    schedule.emitDue(100.0, collectInto(c));
    EXPECT_EQ(c.raw, 3 * 512);
    EXPECT_EQ(c.valuesAfterRaw, (std::vector<int>{512, 1024, 1536}));
    EXPECT_EQ(schedule.secondsSent(), 3);
    EXPECT_FALSE(schedule.nextDue());  // the timeline has ended
    // A sample packet takes 8 bytes and a values packet 36, so three seconds make 3 * 4132 = 12396
    // bytes.
    EXPECT_EQ(c.bytes, 3 * (512 * 8 + 36u));
}

TEST(PacketScheduleTest, WithoutRawSamplesSendsOnlyTheValues) {
    PacketSchedule schedule(seconds(5), nullptr, std::nullopt);
    Collected c;
    schedule.emitDue(0.99, collectInto(c));
    EXPECT_EQ(c.valuesAfterRaw.size(), 0u);  // due where the last sample would be, at 511/512 s
    schedule.emitDue(1.0, collectInto(c));
    EXPECT_EQ(c.valuesAfterRaw.size(), 1u);
    schedule.emitDue(3.0, collectInto(c));
    // The third values packet is due at 2 + 511/512 s, just before 3.0.
    EXPECT_EQ(c.valuesAfterRaw.size(), 3u);
    EXPECT_EQ(c.raw, 0);
}

TEST(PacketScheduleTest, GoesQuietAfterTheGivenSeconds) {
    PacketSchedule schedule(makeGeneratedScenario(Scenario::Calm, 1), std::make_unique<RawSignal>(1, false), 2);
    Collected c;
    schedule.emitDue(1000.0, collectInto(c));
    EXPECT_EQ(c.valuesAfterRaw.size(), 2u);
    EXPECT_EQ(c.raw, 1024);
    EXPECT_FALSE(schedule.nextDue());

    // A limit of zero seconds means that nothing is ever due, even before the first call to
    // emitDue.
    PacketSchedule silent(makeGeneratedScenario(Scenario::Calm, 1), nullptr, 0);
    EXPECT_FALSE(silent.nextDue());
}

TEST(ReplayScheduleTest, PacesBytesAt5760ASecond) {
    std::vector<std::uint8_t> recording(10000);
    for (std::size_t i = 0; i < recording.size(); ++i) recording[i] = static_cast<std::uint8_t>(i);
    ReplaySchedule schedule(recording, false, std::nullopt);
    std::vector<std::uint8_t> got;
    auto sink = [&](std::span<const std::uint8_t> chunk) { got.insert(got.end(), chunk.begin(), chunk.end()); };
    schedule.emitDue(1.0, sink);
    EXPECT_EQ(got.size(), 5761u);  // bytes 0 to 5760, due at i / 5760 s
    // 10000 bytes last about 1.74 s at this pace, so 60 s is more than enough to finish.
    schedule.emitDue(60.0, sink);
    EXPECT_EQ(got, recording);
    EXPECT_FALSE(schedule.nextDue());
}

TEST(ReplayScheduleTest, LoopsAndStopsAfterTheGivenSeconds) {
    std::vector<std::uint8_t> recording = {1, 2, 3};
    ReplaySchedule looped(recording, true, 1);
    std::vector<std::uint8_t> got;
    looped.emitDue(5.0,
                   [&](std::span<const std::uint8_t> chunk) { got.insert(got.end(), chunk.begin(), chunk.end()); });
    // The time limit is exclusive: byte 5760 would fall due at exactly 1 s and is left out, so
    // bytes 0 to 5759 remain. That is 1920 rounds of the three-byte recording.
    ASSERT_EQ(got.size(), 5760u);
    for (std::size_t i = 0; i < got.size(); ++i) ASSERT_EQ(got[i], recording[i % 3]);
    EXPECT_FALSE(looped.nextDue());
}

}  // namespace
}  // namespace headsetsim::tools_test
