// A fixture for tests that drive QmxCalcDll through its exported functions.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <cstdint>
#include <vector>

#include "QmxCalcDll.h"
#include "event_recorder.h"
#include "temp_folder.h"

namespace qmx::algo_test {

constexpr int32_t kUserData = 77;
constexpr int kProgramSelection = QMX_SIG_BANDPOWER | QMX_SIG_MEDITATION;  // 0x4300

using Block = std::array<int16_t, 512>;

// StateWord of a state and a reason (the two come from different enumerations of the header).
constexpr int32_t word(int32_t state, int32_t reason) { return state | reason; }

// A block whose samples all equal value, so that blocks can be told apart.
inline Block blockOf(int16_t value) {
    Block block;
    block.fill(value);
    return block;
}

inline int sendRaw(const Block& block) { return QMX_SIG_DataStream(QMX_DATA_RAW, block.data(), 512); }
inline int sendValue(int type, int16_t value) { return QMX_SIG_DataStream(type, &value, 1); }
inline int sendPoor(int16_t value) { return sendValue(QMX_DATA_POOR_SIGNAL, value); }

// A directory of this test process's own for the library's configuration file, removed when the
// process ends.
inline const std::string& directory() {
    static const stillpoint::test_support::TempFolder folder("qmx-frame");
    static const std::string path = folder.path().string();
    return path;
}

class LibraryTest : public ::testing::Test {
protected:
    EventRecorder& recorder = EventRecorder::instance();

    void SetUp() override {
        recorder.setReaction(nullptr);
        QMX_SIG_Uninit();
        recorder.clear();
        std::remove((directory() + "/config.ini").c_str());
    }

    void TearDown() override {
        recorder.setReaction(nullptr);
        QMX_SIG_Uninit();
    }

    // Registers the recorder, initialises and waits for READY.
    void init(int selection = kProgramSelection) {
        ASSERT_EQ(QMX_SIG_RegisterCallback(&EventRecorder::callback, kUserData), QMX_RET_OK);
        const size_t mark = recorder.size();
        ASSERT_EQ(QMX_SIG_Init(selection, directory().c_str()), QMX_RET_OK);
        ASSERT_GE(recorder.waitFor(state(QMX_STATE_READY), mark), 0);
    }

    // Runs action, then waits for wanted among the events it caused.
    template <typename Action>
    void expectEvent(Seen wanted, Action action) {
        const size_t mark = recorder.size();
        action();
        ASSERT_GE(recorder.waitFor(wanted, mark), 0) << "waiting for " << wanted;
    }

    // Waits until the events from index mark on number at least wanted.size() and compares them.
    void expectEventsSince(size_t mark, const std::vector<Seen>& wanted) {
        recorder.waitForCount(mark + wanted.size());
        EXPECT_EQ(recorder.seen(mark), wanted);
    }
};

}  // namespace qmx::algo_test
