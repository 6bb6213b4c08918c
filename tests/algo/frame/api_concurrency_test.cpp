// Several host threads at once: data and control calls racing each other and the callback, and data calls
// racing Init and Uninit. Run under ThreadSanitizer and AddressSanitizer as well.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <set>
#include <thread>
#include <vector>

#include "library_fixture.h"
#include "wait_until.h"

namespace qmx::algo_test {
namespace {

using namespace std::chrono_literals;

bool isRunning(int32_t state) {
    return state == QMX_STATE_RUNNING || state == QMX_STATE_BASELINE || state == QMX_STATE_RESERVED;
}

// Whether the library may post the state word `to` while its state word is `from`.
bool legalTransition(int32_t from, int32_t to) {
    const int32_t fromState = from & QMX_STATE_MASK;
    const bool startable =
        fromState == QMX_STATE_READY || fromState == QMX_STATE_STOPPED || fromState == QMX_STATE_PAUSED;
    const bool active = isRunning(fromState) || fromState == QMX_STATE_PAUSED || fromState == QMX_STATE_BULK;
    switch (to) {
        case QMX_STATE_RUNNING: return startable || fromState == QMX_STATE_BASELINE;
        case QMX_STATE_BASELINE: return startable;
        case word(QMX_STATE_PAUSED, QMX_REASON_USER):
        case word(QMX_STATE_PAUSED, QMX_REASON_SIGNAL): return isRunning(fromState);
        case word(QMX_STATE_RUNNING, QMX_REASON_SIGNAL): return from == word(QMX_STATE_PAUSED, QMX_REASON_SIGNAL);
        case word(QMX_STATE_STOPPED, QMX_REASON_SIGNAL): return isRunning(fromState) || fromState == QMX_STATE_PAUSED;
        case QMX_STATE_BULK: return isRunning(fromState) || from == word(QMX_STATE_PAUSED, QMX_REASON_SIGNAL);
        case QMX_STATE_STOPPED: return fromState == QMX_STATE_BULK || fromState == QMX_STATE_RESERVED;
        case word(QMX_STATE_STOPPED, QMX_REASON_USER):
        case word(QMX_STATE_STOPPED, QMX_REASON_CALLBACK):
        case word(QMX_STATE_STOPPED, QMX_REASON_PROFILE): return active;
        case QMX_STATE_RELEASED: return true;
        default: return false;
    }
}

using Concurrency = LibraryTest;

TEST_F(Concurrency, UninitStraightAfterInitNeverHangs) {
    for (int i = 0; i < 8; ++i) {
        ASSERT_EQ(QMX_SIG_RegisterCallback(&EventRecorder::callback, kUserData), QMX_RET_OK);
        ASSERT_EQ(QMX_SIG_Init(kProgramSelection, directory().c_str()), QMX_RET_OK);
        ASSERT_EQ(QMX_SIG_Uninit(), QMX_RET_OK);
    }
}

// Two host threads feed data while a third churns Start, Pause and Stop and the callback answers some
// events with Start and Pause. Every event must arrive once, in an order the state machine allows.
TEST_F(Concurrency, DataAndControlCallsRacingTheCallbackLoseNothing) {
    constexpr int kRounds = 1500;
    init();
    std::atomic<long> signalsPosted{0};
    std::atomic<long> startsDone{0};
    std::atomic<long> stopsDone{0};
    std::atomic<long> unexpected{0};
    std::atomic<bool> feeding{true};

    std::atomic<long> delivered{0};
    recorder.setReaction([&](const Event& event) {
        // A callback that now and then takes its time lets the event list fill up.
        if (++delivered % 64 == 0) std::this_thread::sleep_for(2ms);
        if (event.kind == QMX_EVENT_STATE && event.code == word(QMX_STATE_PAUSED, QMX_REASON_SIGNAL)) {
            if (QMX_SIG_Start(0) == QMX_RET_OK) ++startsDone;
        } else if (event.kind == QMX_EVENT_SIGNAL && event.code == QMX_SIGNAL_NONE) {
            QMX_SIG_Pause();
        }
    });

    auto feed = [&](int16_t firstValue) {
        const Block raw = blockOf(firstValue);
        // Runs of perfect and off-head values, so that the gate pauses, resumes and stops.
        const int16_t pattern[] = {0, 0, 0, 0, 0, 200, 200, 200, 200, 200, 200, 200, 0, 0, 0, 0, 53, 0};
        for (int i = 0; i < kRounds; ++i) {
            const int16_t meditation = static_cast<int16_t>(firstValue + i);
            const int rawResult = sendRaw(raw);
            const int meditationResult = sendValue(QMX_DATA_MEDITATION, meditation);
            const int poorResult = sendPoor(pattern[i % std::size(pattern)]);
            if (rawResult != QMX_RET_OK && rawResult != QMX_RET_DATA_REFUSED) ++unexpected;
            if (meditationResult != QMX_RET_OK && meditationResult != QMX_RET_DATA_REFUSED) ++unexpected;
            // A poor-signal value always posts its level; 1 means only its raw block could not be queued.
            if (poorResult == QMX_RET_OK || poorResult == QMX_RET_FAIL)
                ++signalsPosted;
            else
                ++unexpected;
        }
    };
    std::thread first(feed, 1);
    std::thread second(feed, 10001);
    std::thread churn([&] {
        for (int i = 0; feeding.load(); ++i) {
            switch (i % 3) {
                case 0:
                    if (QMX_SIG_Start(i % 2) == QMX_RET_OK) ++startsDone;
                    break;
                case 1: QMX_SIG_Pause(); break;
                case 2:
                    if (QMX_SIG_Stop() == QMX_RET_OK) ++stopsDone;
                    break;
            }
            std::this_thread::sleep_for(1ms);
        }
    });
    first.join();
    second.join();
    feeding = false;
    churn.join();
    recorder.setReaction(nullptr);
    EXPECT_EQ(unexpected.load(), 0);

    // Whether the race above ran four poor values in a row past the gate of a running library depends
    // on the interleaving (the two feeders' perfect values break each other's runs, the churn and the
    // callback pause and stop). So it ends on a running library with a fresh gate, with nothing else
    // calling in: four poor values pause it for poor signal, and the callback answers with a Start as
    // it did during the race.
    const size_t endMark = recorder.size();
    recorder.setReaction([&](const Event& event) {
        if (event.kind == QMX_EVENT_STATE && event.code == word(QMX_STATE_PAUSED, QMX_REASON_SIGNAL) &&
            QMX_SIG_Start(0) == QMX_RET_OK)
            ++startsDone;
    });
    if (QMX_SIG_Stop() == QMX_RET_OK) ++stopsDone;
    // While stopped a value resets the gate; 1 only says that the feeders' last raw block found no room.
    const int resetResult = sendPoor(53);
    ASSERT_TRUE(resetResult == QMX_RET_OK || resetResult == QMX_RET_FAIL) << resetResult;
    ++signalsPosted;
    ASSERT_EQ(QMX_SIG_Start(0), QMX_RET_OK);
    ++startsDone;
    for (int i = 0; i < 4; ++i) {
        ASSERT_EQ(sendPoor(100), QMX_RET_OK);  // poor, not off the head: the race's Pause reaction is gone
        ++signalsPosted;
    }
    const long pausedAt = recorder.waitFor(state(word(QMX_STATE_PAUSED, QMX_REASON_SIGNAL)), endMark);
    ASSERT_GE(pausedAt, 0) << "four poor values did not pause a running library";
    ASSERT_GE(recorder.waitFor(state(QMX_STATE_RUNNING), static_cast<size_t>(pausedAt)), 0)
        << "the callback's Start after the pause";
    recorder.setReaction(nullptr);

    auto count = [&](Seen wanted) {
        long n = 0;
        for (const Seen& seen : recorder.seen()) n += seen == wanted ? 1 : 0;
        return n;
    };
    auto countKind = [&](int32_t kind) {
        long n = 0;
        for (const Seen& seen : recorder.seen()) n += seen.kind == kind ? 1 : 0;
        return n;
    };
    // Every successful Start posted BASELINE or RUNNING once; the processing thread later turns each
    // BASELINE into RUNNING, which is no Start of its own.
    auto startsSeen = [&] {
        long starts = 0;
        int32_t previous = 0;
        for (const Seen& seen : recorder.seen()) {
            if (seen.kind != QMX_EVENT_STATE) continue;
            if (seen.code == QMX_STATE_BASELINE || (seen.code == QMX_STATE_RUNNING && previous != QMX_STATE_BASELINE))
                ++starts;
            previous = seen.code;
        }
        return starts;
    };
    // Wait for the dispatcher to catch up (the callback's own starts may still be coming).
    stillpoint::test_support::waitUntil(
        [&] {
            return countKind(QMX_EVENT_SIGNAL) >= signalsPosted.load() && startsSeen() >= startsDone.load() &&
                   count(state(word(QMX_STATE_STOPPED, QMX_REASON_USER))) >= stopsDone.load();
        },
        30s, 10ms);
    std::this_thread::sleep_for(100ms);

    EXPECT_EQ(countKind(QMX_EVENT_SIGNAL), signalsPosted.load());
    EXPECT_EQ(startsSeen(), startsDone.load());
    EXPECT_EQ(count(state(word(QMX_STATE_STOPPED, QMX_REASON_USER))), stopsDone.load());
    EXPECT_GT(count(state(word(QMX_STATE_PAUSED, QMX_REASON_SIGNAL))), 0);

    std::set<float> meditations;
    int32_t current = QMX_STATE_READY;
    for (const Event& event : recorder.events()) {
        if (event.kind == QMX_EVENT_RESULT && event.code != QMX_SIG_BANDPOWER) {  // band power also reports
            EXPECT_EQ(event.code, QMX_SIG_MEDITATION);
            EXPECT_TRUE(meditations.insert(event.value0()).second) << "delivered twice: " << event.value0();
        } else if (event.kind == QMX_EVENT_STATE && event.code != QMX_STATE_READY) {
            EXPECT_TRUE(legalTransition(current, event.code)) << std::hex << "0x" << current << " -> 0x" << event.code;
            current = event.code;
        }
    }
    const size_t mark = recorder.size();
    ASSERT_EQ(QMX_SIG_Uninit(), QMX_RET_OK);
    const std::vector<Seen> last = recorder.seen(mark);
    ASSERT_FALSE(last.empty());
    EXPECT_EQ(last.back(), state(QMX_STATE_RELEASED));
}

// A host thread keeps calling into the library while another initialises and releases it again and again.
TEST_F(Concurrency, CallsRacingInitAndUninitAreSafe) {
    std::atomic<bool> running{true};
    std::atomic<long> unexpected{0};
    std::atomic<long> admitted{0};
    std::thread hammer([&] {
        const Block raw = blockOf(9);
        for (int i = 0; running.load(); ++i) {
            int result = QMX_RET_OK;
            switch (i % 5) {
                case 0: result = sendPoor(static_cast<int16_t>(i % 2 == 0 ? 0 : 200)); break;
                case 1: result = sendRaw(raw); break;
                case 2: result = QMX_SIG_Start(0); break;
                case 3: result = sendValue(QMX_DATA_MEDITATION, 50); break;
                case 4: result = QMX_SIG_Stop(); break;
            }
            if (result == QMX_RET_OK) ++admitted;
            // Before Init, after Uninit or between the two answers 5; otherwise the state decides.
            const bool known = result == QMX_RET_OK || result == QMX_RET_FAIL || result == QMX_RET_BAD_STATE ||
                               result == QMX_RET_NOT_ACTIVE || result == QMX_RET_NOT_INIT ||
                               result == QMX_RET_DATA_REFUSED || result == QMX_RET_NO_CALLBACK;
            if (!known) ++unexpected;
        }
    });
    for (int cycle = 0; cycle < 6; ++cycle) {
        ASSERT_EQ(QMX_SIG_RegisterCallback(&EventRecorder::callback, kUserData), QMX_RET_OK);
        ASSERT_EQ(QMX_SIG_Init(kProgramSelection, directory().c_str()), QMX_RET_OK);
        std::this_thread::sleep_for(30ms);
        ASSERT_EQ(QMX_SIG_Uninit(), QMX_RET_OK);
    }
    running = false;
    hammer.join();
    EXPECT_EQ(unexpected.load(), 0);
    EXPECT_GT(admitted.load(), 0);
}

}  // namespace
}  // namespace qmx::algo_test
