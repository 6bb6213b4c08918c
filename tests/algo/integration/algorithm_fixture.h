// Driving the library's raw-sample algorithms through QMX_SIG_DataStream and collecting their results.
#pragma once

#include <bit>
#include <chrono>
#include <thread>
#include <vector>

#include "library_fixture.h"
#include "wait_until.h"

namespace qmx::algo_test {

class AlgorithmTest : public LibraryTest {
protected:
    // Initialises with the selection and starts the analysis.
    void start(int selection) {
        init(selection);
        expectEvent(state(QMX_STATE_RUNNING), [] { ASSERT_EQ(QMX_SIG_Start(0), QMX_RET_OK); });
    }

    // One 512-sample block and the poor-signal value that follows it (the block's tag).
    void feed(const int16_t* samples, int16_t poorSignal = 0) {
        ASSERT_EQ(QMX_SIG_DataStream(QMX_DATA_RAW, samples, 512), QMX_RET_OK);
        ASSERT_EQ(sendPoor(poorSignal), QMX_RET_OK);
    }

    std::vector<Event> results(int32_t bit) {
        std::vector<Event> found;
        for (const Event& e : recorder.events())
            if (e.kind == QMX_EVENT_RESULT && e.code == bit) found.push_back(e);
        return found;
    }

    // Waits (generously) until at least count results of bit have arrived.
    std::vector<Event> waitForResults(int32_t bit, size_t count) {
        std::vector<Event> found;
        stillpoint::test_support::waitUntil(
            [&] {
                found = results(bit);
                return found.size() >= count;
            },
            std::chrono::seconds(20));
        return found;
    }
};

inline float valueOf(const Event& e, int i) { return std::bit_cast<float>(e.value[i]); }

}  // namespace qmx::algo_test
