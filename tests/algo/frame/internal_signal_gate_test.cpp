// The signal gate on its own: which values are poor, and its outcomes over runs of values.
#include <gtest/gtest.h>

#include <vector>

#include "signal_gate.h"

namespace qmx::algo_test {
namespace {

using qmx::GateOutcome;

TEST(SignalGate, PoorValues) {
    for (int value : {25, 29, 30, 52, 54, 199, 200, 32767}) EXPECT_TRUE(qmx::isPoorValue(value)) << value;
    for (int value : {-32768, -5, 0, 1, 24, 26, 27, 28, 53}) EXPECT_FALSE(qmx::isPoorValue(value)) << value;
}

TEST(SignalGate, OutcomesOverRunsOfValues) {
    using enum GateOutcome;
    struct Row {
        int line;
        std::vector<int> values;
        std::vector<GateOutcome> outcomes;
    };
    const Row rows[] = {
        {__LINE__, {0, 0, 0, 0, 0, 0}, {GATE_OK, GATE_OK, GATE_OK, GATE_ESTABLISHED, GATE_OK, GATE_OK}},
        {__LINE__, {25, 29, 54, 200}, {GATE_BAD, GATE_BAD, GATE_BAD, GATE_LOST}},
        {__LINE__,
         {200, 200, 200, 24, 200, 200, 200},
         {GATE_BAD, GATE_BAD, GATE_BAD, GATE_OK, GATE_BAD, GATE_BAD, GATE_BAD}},
        // Paused at the fourth; the sixth poor value after that stops, and so does every later one.
        {__LINE__,
         {200, 200, 200, 200, 200, 200, 200, 200, 200, 200, 200},
         {GATE_BAD, GATE_BAD, GATE_BAD, GATE_LOST, GATE_WAITING, GATE_WAITING, GATE_WAITING, GATE_WAITING, GATE_WAITING,
          GATE_LOST_LONG, GATE_LOST_LONG}},
        // While paused, only four zeros in a row resume; any other acceptable value restarts the count.
        {__LINE__,
         {200, 200, 200, 200, 0, 0, 0, 7, 0, 0, 0, 0, 0},
         {GATE_BAD, GATE_BAD, GATE_BAD, GATE_LOST, GATE_WAITING, GATE_WAITING, GATE_WAITING, GATE_WAITING, GATE_WAITING,
          GATE_WAITING, GATE_WAITING, GATE_RESTORED, GATE_OK}},
        // Once established, zeros and acceptable values answer OK without counting.
        {__LINE__,
         {0, 0, 0, 0, 5, 0, 0, 0, 0},
         {GATE_OK, GATE_OK, GATE_OK, GATE_ESTABLISHED, GATE_OK, GATE_OK, GATE_OK, GATE_OK, GATE_OK}},
        // A poor value between paused zeros starts the count of poor values again from one.
        {__LINE__,
         {200, 200, 200, 200, 0, 200, 200, 200, 200, 200, 200},
         {GATE_BAD, GATE_BAD, GATE_BAD, GATE_LOST, GATE_WAITING, GATE_WAITING, GATE_WAITING, GATE_WAITING, GATE_WAITING,
          GATE_WAITING, GATE_LOST_LONG}},
        // Resumed without having been established: the next run of four zeros establishes it.
        {__LINE__,
         {200, 200, 200, 200, 0, 0, 0, 0, 3, 0, 0, 0, 0},
         {GATE_BAD, GATE_BAD, GATE_BAD, GATE_LOST, GATE_WAITING, GATE_WAITING, GATE_WAITING, GATE_RESTORED, GATE_OK,
          GATE_OK, GATE_OK, GATE_OK, GATE_ESTABLISHED}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(::testing::Message() << "row at line " << row.line);
        qmx::SignalGate gate;
        std::vector<GateOutcome> outcomes;
        for (int value : row.values) outcomes.push_back(gate.step(value));
        EXPECT_EQ(outcomes, row.outcomes);
    }
}

TEST(SignalGate, ResetStartsOver) {
    qmx::SignalGate gate;
    for (int i = 0; i < 4; ++i) gate.step(200);
    ASSERT_TRUE(gate.pausedByGate);
    gate.reset();
    EXPECT_EQ(gate.step(200), qmx::GATE_BAD);
    EXPECT_EQ(gate.pauseAfter, 4);
    EXPECT_EQ(gate.stopAfter, 6);
}

}  // namespace
}  // namespace qmx::algo_test
