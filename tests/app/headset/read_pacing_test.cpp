// When the reader may leave bytes unread: long batches between the once-a-second packets, short
// steps around the time the next one is due.
#include <gtest/gtest.h>

#include "read_pacing.h"

namespace stillpoint::headset_test {
namespace {

using namespace std::chrono_literals;
using Clock = ReadPacing::Clock;

const Clock::time_point t0 = Clock::time_point() + 100s;

TEST(ReadPacing, ShortStepsUntilTheFirstValuesArrive) {
    ReadPacing pacing;
    EXPECT_EQ(pacing.allowedDelay(t0), ReadPacing::kStep);
}

TEST(ReadPacing, BatchesUntilShortlyBeforeTheNextValuesAreDue) {
    ReadPacing pacing;
    pacing.valuesArrived(t0);
    struct Row {
        int line;
        Clock::duration after;
        Clock::duration delay;
    };
    const Clock::duration readyFrom = 1s - ReadPacing::kGuard;  // the next values are due after 1 s
    const Row rows[] = {
        {__LINE__, 1ms, ReadPacing::kBatch},
        {__LINE__, 500ms, ReadPacing::kBatch},
        {__LINE__, readyFrom - 100ms, 100ms},  // the batch ends where the ready window begins
        {__LINE__, readyFrom - ReadPacing::kStep - 1ms, ReadPacing::kStep + 1ms},
        {__LINE__, readyFrom - 5ms, ReadPacing::kStep},  // never shorter than a step
        {__LINE__, readyFrom, ReadPacing::kStep},
        {__LINE__, 1000ms, ReadPacing::kStep},
        {__LINE__, 5s, ReadPacing::kStep},  // overdue: still short steps
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.line);
        EXPECT_EQ(pacing.allowedDelay(t0 + row.after), row.delay);
    }
}

TEST(ReadPacing, DueTimeFollowsTheHeadsetsIntervalWithinLimits) {
    ReadPacing pacing;
    Clock::time_point t = t0;
    for (int i = 0; i < 40; ++i) {
        pacing.valuesArrived(t);
        t += 1200ms;  // a headset whose second is 1.2 s by our clock
    }
    EXPECT_NEAR(std::chrono::duration<double>(pacing.period()).count(), 1.2, 0.01);
    const Clock::time_point last = t - 1200ms;
    EXPECT_EQ(pacing.allowedDelay(last + 500ms), ReadPacing::kBatch);
    EXPECT_EQ(pacing.allowedDelay(last + 1000ms), pacing.period() - ReadPacing::kGuard - 1000ms);
    EXPECT_EQ(pacing.allowedDelay(last + 1200ms - ReadPacing::kGuard + 5ms), ReadPacing::kStep);

    // Intervals outside 0.5 s to 2 s (a lost second, packets replayed fast) leave the estimate alone.
    const Clock::duration before = pacing.period();
    pacing.valuesArrived(last + 5s);
    pacing.valuesArrived(last + 5s + 100ms);
    EXPECT_EQ(pacing.period(), before);
}

TEST(ReadPacing, AFasterStreamShortensTheBatches) {
    // A batch lets at most about kBatchPackets gather: a headset played ten times faster than real
    // time would otherwise overflow the terminal's buffer, which drops whole packets. Steps are never
    // longer than batches.
    ReadPacing pacing;
    pacing.valuesArrived(t0);
    struct Row {
        int line;
        Clock::duration paused;
        int packets;
        Clock::duration delay;
    };
    const Row rows[] = {
        {__LINE__, 250ms, 128, ReadPacing::kBatch},  // the headset's pace
        {__LINE__, 250ms, 1280, 25ms},               // ten times faster
        {__LINE__, 25ms, 128, 25ms},                 // and then it holds
        {__LINE__, 25ms, 1280, 2500us},              // a hundred times faster
        {__LINE__, 1ms, 1280, ReadPacing::kShortestBatch},
        {__LINE__, 10ms, 2, ReadPacing::kBatch},  // a slow stream: the whole batch again
        {__LINE__, 100ms, 0, ReadPacing::kBatch},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.line);
        pacing.batchRead(row.paused, row.packets);
        EXPECT_EQ(pacing.allowedDelay(t0 + 1ms), row.delay);
    }
    pacing.batchRead(10ms, 512);
    EXPECT_EQ(pacing.allowedDelay(t0 + 950ms), 2500us) << "in the ready window";
}

}  // namespace
}  // namespace stillpoint::headset_test
