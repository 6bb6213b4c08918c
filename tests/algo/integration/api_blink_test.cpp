// Blink detection through the exported functions: a swing in the raw samples gives a blink result of its
// strength; blocks tagged above 50 are skipped.
#include <gtest/gtest.h>

#include "algorithm_fixture.h"

namespace qmx::algo_test {
namespace {

// Zeros with a swing of +300 for 20 samples, then -300 for 20, starting at sample 100.
Block swingBlock() {
    Block b = blockOf(0);
    for (int i = 100; i < 120; ++i) b[i] = 300;
    for (int i = 120; i < 140; ++i) b[i] = -300;
    return b;
}

class Blink : public AlgorithmTest {
protected:
    // The detector lives as long as the process: a block of zeros settles it whatever came before.
    void settle() {
        const Block zeros = blockOf(0);
        feed(zeros.data());
    }
};

TEST_F(Blink, SwingGivesItsStrength) {
    start(QMX_SIG_BLINK);
    settle();
    const Block swing = swingBlock();
    feed(swing.data());
    const std::vector<Event> found = waitForResults(QMX_SIG_BLINK, 1);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(valueOf(found[0], 0), 37.0f);
    EXPECT_EQ(found[0].extra, -1);
    for (int i = 1; i < 5; ++i) EXPECT_EQ(found[0].value[i], 0);
}

TEST_F(Blink, BlocksTaggedAboveFiftyAreSkipped) {
    start(QMX_SIG_BLINK);
    settle();
    const Block swing = swingBlock();
    feed(swing.data(), 60);  // poor, first in a row: queued with tag 60, not examined
    feed(swing.data(), 0);
    const std::vector<Event> found = waitForResults(QMX_SIG_BLINK, 1);
    ASSERT_EQ(found.size(), 1u);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(results(QMX_SIG_BLINK).size(), 1u) << "only the block tagged 0 gave a blink";
}

TEST_F(Blink, NothingWithoutTheBlinkSelection) {
    start(QMX_SIG_BANDPOWER);
    const Block swing = swingBlock();
    for (int i = 0; i < 5; ++i) feed(swing.data());
    ASSERT_EQ(waitForResults(QMX_SIG_BANDPOWER, 1).size(), 1u);
    EXPECT_TRUE(results(QMX_SIG_BLINK).empty());
}

}  // namespace
}  // namespace qmx::algo_test
