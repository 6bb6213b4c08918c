/*
 * Drives the blink detector one sample at a time with synthetic square swings and checks both the
 * strengths it returns and the state it is left in. A positive-first event goes from Idle through
 * Rise to RiseTrough, a negative-first one through Fall to FallPeak, and a finished, expired or
 * aborted event returns to Idle. The detector examines nothing until it has gathered enough
 * history, so most tests call warmUp first and do so again after replacing the detector. Many rows
 * come in pairs that sit on either side of one limit.
 */
#include "analysis/blink_detector.h"

#include <algorithm>
#include <vector>

#include <gtest/gtest.h>

namespace qmx::analysis_test {
using namespace qmx::analysis;

namespace {

using State = BlinkDetector::State;
using Samples = std::vector<std::int16_t>;

Samples repeat(std::int16_t value, int count) { return Samples(static_cast<std::size_t>(count), value); }

Samples join(std::initializer_list<Samples> parts) {
    Samples all;
    for (const auto& p : parts) {
        all.insert(all.end(), p.begin(), p.end());
    }
    return all;
}

class BlinkDetectorTest : public ::testing::Test {
protected:
    // Strengths of every sample, fed with one tag.
    std::vector<int> feed(const Samples& samples, std::int32_t tag = 0) {
        // Keeps the zeros too, so an index in the result is the index of the sample that produced
        // it. blinks drops them and with them the position.
        std::vector<int> out;
        for (const std::int16_t s : samples) {
            out.push_back(detector_.detect(tag, s));
        }
        return out;
    }
    // The blinks (non-zero strengths) found in samples.
    std::vector<int> blinks(const Samples& samples, std::int32_t tag = 0) {
        std::vector<int> found;
        for (const int strength : feed(samples, tag)) {
            if (strength != 0) {
                found.push_back(strength);
            }
        }
        return found;
    }
    // Zeros fill the history without opening an event. A failed ASSERT here ends only warmUp, not
    // the test that called it.
    void warmUp() { ASSERT_TRUE(blinks(repeat(0, BlinkDetector::kHistory)).empty()); }

    BlinkDetector detector_;
};

// A biphasic swing: first excursion, a gap of zeros, second excursion, then zeros until any event
// that is still open has expired.
Samples swing(int first, int firstLength, int gap, int second, int secondLength) {
    // The 150 closing zeros outlast the 122 samples after which an open event expires, so a
    // rejected swing also ends in Idle.
    return join({repeat(static_cast<std::int16_t>(first), firstLength), repeat(0, gap),
                 repeat(static_cast<std::int16_t>(second), secondLength), repeat(0, 150)});
}

// The strength is the distance between the two excursions divided by 16 with the fraction dropped:
// 300 and -300 give 600 / 16 = 37, 250 and -250 give 500 / 16 = 31, 231 and -300 give 531 / 16 =
// 33.
TEST_F(BlinkDetectorTest, SwingsThatPassEveryTestGiveAmplitudeOverSixteen) {
    struct Row {
        int line;
        Samples samples;
        std::vector<int> expected;
    };
    const Row rows[] = {
        {__LINE__, swing(300, 20, 0, -300, 20), {37}},
        {__LINE__, swing(-300, 20, 0, 300, 20), {37}},
        {__LINE__, swing(250, 20, 0, -250, 20), {31}},  // amplitude 500, the smallest accepted
        {__LINE__, swing(250, 20, 0, -249, 20), {}},    // amplitude 499
        {__LINE__, swing(-249, 20, 0, 250, 20), {}},
        {__LINE__, swing(300, 20, 43, -300, 20), {37}},  // low part begins 44 samples after the high
        {__LINE__, swing(300, 20, 44, -300, 20), {}},    // ... 45 samples after: dropped
        {__LINE__, swing(-300, 20, 43, 300, 20), {37}},
        {__LINE__, swing(-300, 20, 44, 300, 20), {}},
        {__LINE__, swing(300, 5, 0, -300, 5), {}},    // shorter than 50 samples
        {__LINE__, swing(1000, 40, 0, -250, 5), {}},  // mean far above 200
        {__LINE__, swing(300, 20, 0, 200, 20), {}},   // never low: no event
        // The high level itself: a sample is high only above 230.
        {__LINE__, swing(231, 20, 0, -300, 20), {33}},
        {__LINE__, swing(230, 20, 0, -300, 20), {}},
        {__LINE__, swing(-300, 20, 0, 231, 20), {33}},
        {__LINE__, swing(-300, 20, 0, 230, 20), {}},
        // A high part that comes back to exactly 230 has ended there.
        {__LINE__, join({repeat(231, 20), repeat(230, 20), swing(-300, 20, 0, 0, 0)}), {33}},
        {__LINE__, join({repeat(-300, 20), repeat(231, 20), repeat(230, 20), repeat(0, 150)}), {33}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.line);
        // A fresh detector has an empty history, so each row must warm up again. Otherwise samples
        // of the previous row could affect this one.
        detector_ = BlinkDetector();
        warmUp();
        EXPECT_EQ(blinks(r.samples), r.expected);
        // Holds for accepted and rejected rows alike: no event may stay open to disturb the next
        // swing.
        EXPECT_EQ(detector_.state(), State::Idle);
    }
}

TEST_F(BlinkDetectorTest, AnEventBeginsOnlyBeyondTheHighAndLowLevels) {
    struct Row {
        int line;
        std::int16_t sample;
        State after;
    };
    const Row rows[] = {
        {__LINE__, 230, State::Idle},
        {__LINE__, 231, State::Rise},
        {__LINE__, -200, State::Idle},
        {__LINE__, -201, State::Fall},
    };
    // One sample is enough to open an event, so the state right after it shows whether the level
    // itself counts: 230 and -200 do not, 231 and -201 do.
    for (const Row& r : rows) {
        SCOPED_TRACE(r.line);
        detector_ = BlinkDetector();
        warmUp();
        EXPECT_EQ(detector_.detect(0, r.sample), 0);
        EXPECT_EQ(detector_.state(), r.after);
    }
}

TEST_F(BlinkDetectorTest, BlinkIsReportedWhenThePositiveFirstEventSettles) {
    warmUp();
    const std::vector<int> strengths = feed(swing(300, 20, 0, -300, 20));
    // 20 high, 20 low, the first sample back above -200, then the settle time of 25 samples.
    ASSERT_EQ(strengths.size(), 190u);
    // Indices 0 to 19 are high and 20 to 39 low. Index 40 is the first zero, and the strength
    // comes 25 samples later, at index 65.
    EXPECT_EQ(strengths[20 + 20 + 25], 37);
}

TEST_F(BlinkDetectorTest, SecondExcursionFortyFiveSamplesLateIsDropped) {
    struct Row {
        int line;
        std::int16_t first;
        int gap;
        State after;
    };
    const Row rows[] = {
        {__LINE__, 300, 43, State::RiseTrough},
        {__LINE__, 300, 44, State::Idle},
        {__LINE__, -300, 43, State::FallPeak},
        {__LINE__, -300, 44, State::Idle},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.line);
        detector_ = BlinkDetector();
        warmUp();
        feed(join({repeat(r.first, 20), repeat(0, r.gap)}));
        // The last high or low sample has index 19. After a gap of 43 the opposite one has index
        // 63, 44 samples later, and is accepted; after a gap of 44 it is 45 samples later and
        // closes the event.
        EXPECT_EQ(detector_.detect(0, static_cast<std::int16_t>(-r.first)), 0);
        EXPECT_EQ(detector_.state(), r.after);
    }
}

TEST_F(BlinkDetectorTest, FirstFiveHundredElevenSamplesNeverYieldABlink) {
    const Samples early = join({repeat(0, 400), swing(300, 20, 0, -300, 20)});
    // With a full history this swing would be reported at index 400 + 65 = 465, well inside the
    // 511 samples fed, so the absence of a strength is due to the short history alone.
    const std::vector<int> strengths = feed(Samples(early.begin(), early.begin() + 511));
    EXPECT_EQ(std::count_if(strengths.begin(), strengths.end(), [](int s) { return s != 0; }), 0);
    EXPECT_EQ(detector_.state(), State::Idle);
    detector_.detect(0, 300);  // the 512th sample is examined
    EXPECT_EQ(detector_.state(), State::Rise);
}

TEST_F(BlinkDetectorTest, TagAboveFiftyAbortsTheEventAndSkipsTheSample) {
    warmUp();
    feed(repeat(300, 10));
    ASSERT_EQ(detector_.state(), State::Rise);
    // Without the tag, -300 would move the rise on to RiseTrough. With it the event is dropped and
    // the sample does not open a Fall either.
    EXPECT_EQ(detector_.detect(51, -300), 0);
    EXPECT_EQ(detector_.state(), State::Idle);
    EXPECT_TRUE(blinks(repeat(-300, 20), 200).empty());
    EXPECT_EQ(detector_.state(), State::Idle);

    // Tag 50 is still examined.
    detector_.detect(50, 300);
    EXPECT_EQ(detector_.state(), State::Rise);
}

TEST_F(BlinkDetectorTest, SkippedSamplesDoNotFillTheHistory) {
    feed(repeat(0, 511));
    // These 200 samples are high enough to open an event and would take the count far past 512 if
    // skipped samples were counted.
    feed(repeat(300, 100), 51);
    feed(repeat(300, 100), 1234);
    EXPECT_EQ(detector_.state(), State::Idle);
    detector_.detect(0, 300);  // only now the 512th sample
    EXPECT_EQ(detector_.state(), State::Rise);
}

TEST_F(BlinkDetectorTest, RiseExpiresOnTheHundredTwentySecondSampleUnlessItIsLow) {
    warmUp();
    feed(repeat(300, 1));  // begins the event
    feed(repeat(300, 121));
    EXPECT_EQ(detector_.state(), State::Rise);
    detector_.detect(0, 300);  // the 122nd sample after the first
    EXPECT_EQ(detector_.state(), State::Idle);

    // An expired rise whose low part begins on that very sample still moves on.
    detector_ = BlinkDetector();
    warmUp();
    // The first sample opens the event and 121 more follow it, so the next one is the 122nd, the
    // one that expired the rise above. The last high sample is only 23 samples back, within the
    // limit of 44.
    feed(join({repeat(300, 100), repeat(0, 22)}));
    ASSERT_EQ(detector_.state(), State::Rise);
    detector_.detect(0, -300);
    EXPECT_EQ(detector_.state(), State::RiseTrough);
}

TEST_F(BlinkDetectorTest, FallExpiresAtOnceOnTheHundredTwentySecondSample) {
    warmUp();
    feed(join({repeat(-300, 100), repeat(0, 21)}));
    ASSERT_EQ(detector_.state(), State::Fall);
    // 100 low samples and 21 zeros are the opening sample and 120 more, so this one is the 121st.
    detector_.detect(0, 300);
    EXPECT_EQ(detector_.state(), State::FallPeak) << "121st sample: not expired yet";

    detector_ = BlinkDetector();
    warmUp();
    feed(join({repeat(-300, 100), repeat(0, 22)}));
    ASSERT_EQ(detector_.state(), State::Fall);
    // One zero more makes this the 122nd sample. Unlike a rise, a fall expires even when the
    // awaited opposite excursion begins on that very sample.
    detector_.detect(0, 300);
    EXPECT_EQ(detector_.state(), State::Idle);
}

TEST_F(BlinkDetectorTest, SignalStuckLowNeverReadsOutsideTheHistory) {
    warmUp();
    feed(repeat(300, 20));
    // The rise finds its low part but the signal does not come back up for 5000 samples, far
    // longer than an event may last.
    EXPECT_TRUE(blinks(repeat(-2000, 5000)).empty());
    EXPECT_TRUE(blinks(repeat(0, 600)).empty());
    EXPECT_EQ(detector_.state(), State::Idle);
    // The long low stretch must leave nothing behind: an ordinary swing is again found once, with
    // its usual strength.
    EXPECT_EQ(blinks(swing(300, 20, 0, -300, 20)), std::vector<int>{37});
}

}  // namespace
}  // namespace qmx::analysis_test
