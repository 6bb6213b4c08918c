// The threshold sound: the decisions of each second, the fade rounds of the sound thread, the peak
// sound, and the thread itself.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "fade_table.h"
#include "sound_decisions.h"
#include "sound_decisions.h"
#include "sound_thread.h"
#include "session_fakes.h"
#include "wait_until.h"

namespace stillpoint::session_test {
namespace {

using Log = std::vector<std::string>;

// A second i with the given 0-100 level (and the same on the 0-200 scale).
class SoundDecisionTest : public ::testing::Test {
protected:
    std::unique_ptr<ProgramState> statePtr = std::make_unique<ProgramState>();
    // Bound to *statePtr, so it must stay declared after it: members are initialised in
    // declaration order.
    ProgramState& state = *statePtr;
    FakeSound sound;
    FakeDisplay display;
    // Raised before use in decide(), so the first decision is for second 1 and history entry 0 is
    // left alone.
    int second = 0;

    // The tests use 70 and more as above and 40 or 50 as below; a level of exactly 60 counts as
    // reached.
    void SetUp() override { state.threshold = 60; }

    // Does the handler's part of a second: moves the three counters together, stores the levels at
    // that second's entry, then asks for the decision. A negative level200 means the same value as
    // level100.
    void decide(int level100, int level200 = -1) {
        ++second;
        state.sampleIndex = second;
        state.sessionSeconds = second;
        state.sessionClock = second;
        state.level100History[second] = static_cast<std::uint8_t>(level100);
        state.level200History[second] = static_cast<std::uint8_t>(level200 < 0 ? level100 : level200);
        decideSoundForSecond(state, sound, display);
    }
    // Runs the sound thread's rounds on the test's own thread, so the log is exact and nothing has
    // to be waited for.
    void rounds(int count) {
        for (int k = 0; k < count; ++k) {
            runFadeRound(state, sound);
        }
    }
};

Log fadeInLog(const char* loop) {
    // Volume 0 goes out before the loop starts, so that it begins silent instead of at whatever
    // volume was set last.
    Log log{"volume 0", std::string("loop ") + loop};
    for (const int level : {0x0A00, 0x1000, 0x1A00, 0x2000, 0x2A00, 0x3000, 0x3A00, 0x4000, 0x5000, 0x6000, 0x7000,
                            0x8000, 0x9000, 0xA000, 0xB000, 0xC000, 0xD000, 0xE000, 0xFFFF}) {
        // The log holds decimal numbers: 0x0A00 is expected as "volume 2560" and 0xFFFF as "volume
        // 65535".
        log.push_back("volume " + std::to_string(level));
    }
    return log;
}

TEST_F(SoundDecisionTest, CrossingAboveFadesTheLoopInOver19Rounds) {
    decide(70);
    EXPECT_TRUE(state.fadeInRequest);
    // The step counts down from 18 to 0 and each value takes one round, hence 19 rounds.
    EXPECT_EQ(state.fadeStep, 18);
    // The decision only leaves a request; the first fade round is what touches the sound.
    EXPECT_TRUE(sound.entries().empty());
    rounds(18);
    EXPECT_TRUE(state.fadeInRequest);  // the end of the fade is the 19th round
    rounds(1);
    EXPECT_EQ(sound.entries(), fadeInLog("sounds/ton.wav"));
    EXPECT_TRUE(state.soundAudible);
    EXPECT_TRUE(state.tonePlaying);
    EXPECT_FALSE(state.fadeInRequest);
    EXPECT_EQ(state.fadeStep, 0);
    rounds(5);  // nothing more to do
    // The loop's name does not affect the size: 2 opening entries and 19 volumes, 21 in all.
    EXPECT_EQ(sound.entries().size(), fadeInLog("").size());

    sound.clear();
    decide(75);  // still wanted and audible: full volume, the loop keeps playing
    EXPECT_EQ(sound.entries(), Log{"volume 65535"});
}

TEST_F(SoundDecisionTest, FallingBelowFadesOutOver19Rounds) {
    decide(70);
    rounds(19);
    sound.clear();
    decide(40);
    EXPECT_TRUE(state.fadeOutRequest);
    rounds(19);
    Log expected;
    // The fade-in levels in reverse, starting one level below full because full volume is already
    // set, and ending at 0.
    for (const int level : {0xE000, 0xD000, 0xC000, 0xB000, 0xA000, 0x9000, 0x8000, 0x7000, 0x6000, 0x5000, 0x4000,
                            0x3A00, 0x3000, 0x2A00, 0x2000, 0x1A00, 0x1000, 0x0A00, 0x0000}) {
        expected.push_back("volume " + std::to_string(level));
    }
    EXPECT_EQ(sound.entries(), expected);
    EXPECT_FALSE(state.soundAudible);
    EXPECT_FALSE(state.fadeOutRequest);
    EXPECT_TRUE(state.tonePlaying);  // muted, not stopped
}

TEST_F(SoundDecisionTest, FallingBelowDuringTheFadeInMutesAtOnce) {
    decide(70);
    rounds(5);
    sound.clear();
    // After 5 of 19 rounds the sound is only part of the way up, so it is muted with one call and
    // no fade-out is requested.
    decide(50);
    EXPECT_EQ(sound.entries(), Log{"volume 0"});
    EXPECT_FALSE(state.soundAudible);
    EXPECT_FALSE(state.fadeInRequest || state.fadeOutRequest);
    EXPECT_EQ(state.fadeStep, 0);
}

TEST_F(SoundDecisionTest, WantedAgainDuringAFadeUnmutesAtOnce) {
    decide(70);
    rounds(19);
    decide(40);
    // Four rounds bring the volume down to 0xB000. The next decision jumps from there to full,
    // with no loop entry because the muted loop never stopped.
    rounds(4);
    sound.clear();
    decide(80);
    EXPECT_EQ(sound.entries(), Log{"volume 65535"});
    EXPECT_TRUE(state.soundAudible);
    EXPECT_FALSE(state.fadeOutRequest);
}

TEST_F(SoundDecisionTest, NotReachedModeAndTheIndicator) {
    state.soundWhenBelow = 1;
    decide(40);
    EXPECT_TRUE(state.fadeInRequest);  // the sound is wanted below the threshold
    decide(40);
    decide(40);
    EXPECT_TRUE(display.entries().empty());  // the indicator waits for the fourth second
    decide(40);
    EXPECT_EQ(display.entries(), Log{"indicator 0"});
    // Reaching the threshold sets the indicator to 1 in this mode too, but here it makes the sound
    // unwanted, so the fade-in that no round has begun is dropped.
    decide(60);
    EXPECT_EQ(display.entries().back(), "indicator 1");
    EXPECT_FALSE(state.fadeInRequest);
}

// After the skip the count starts again at 1, so a low second no longer holds the indicator back.
TEST_F(SoundDecisionTest, IndicatorAfterTheSkipEvenInTheFirstSeconds) {
    state.skipFirst30 = true;
    state.skipPending = false;
    decide(70);
    EXPECT_EQ(display.entries(), Log{"indicator 1"});
}

TEST_F(SoundDecisionTest, FirstSecondLeavesAnInaudibleSoundAlone) {
    decide(40);
    EXPECT_TRUE(sound.entries().empty());
    decide(40);
    // From the second second the mute is sent even though nothing was audible.
    EXPECT_EQ(sound.entries(), Log{"volume 0"});
}

TEST_F(SoundDecisionTest, PeakReplacesTheLoopWhichRestartsWhenWanted) {
    state.peakSoundOn = true;
    decide(70);
    rounds(19);
    sound.clear();
    decide(100, 200);
    // The first full volume belongs to the threshold decision for a sound still wanted, the second
    // to the peak sound, which sets its volume before it plays.
    EXPECT_EQ(sound.entries(), (Log{"volume 65535", "volume 65535", "play sounds/xylophone.wav"}));
    // The peak file takes the loop's place, so both flags are cleared; this tells the next second
    // that a loop must be started.
    EXPECT_FALSE(state.tonePlaying || state.noisePlaying);
    sound.clear();
    decide(70, 90);
    // The loop comes back at full volume without a fade.
    EXPECT_EQ(sound.entries(), (Log{"volume 65535", "loop sounds/ton.wav"}));
    EXPECT_TRUE(state.tonePlaying);
}

TEST_F(SoundDecisionTest, PeakSoundOffPlaysNothing) {
    decide(100, 200);
    // The level also asks for a fade-in, but no round is run, so a peak sound would be the only
    // thing to show up here.
    EXPECT_TRUE(sound.entries().empty());
}

TEST_F(SoundDecisionTest, NoiseIsTheOtherLoop) {
    state.soundIsNoise = 1;
    decide(70);
    rounds(19);
    EXPECT_EQ(sound.entries(), fadeInLog("sounds/noise.wav"));
    EXPECT_TRUE(state.noisePlaying);
    EXPECT_FALSE(state.tonePlaying);
}

TEST_F(SoundDecisionTest, ThresholdSoundOffStartsNoLoopButVolumeFollows) {
    state.thresholdSoundOn = false;
    decide(70);
    rounds(19);  // the sound thread does nothing while the sound is off
    EXPECT_TRUE(sound.entries().empty());
    decide(40);
    EXPECT_EQ(sound.entries(), Log{"volume 0"});
    // A step other than 0 is what marks a fade as unfinished, even with no request set.
    state.fadeStep = 3;  // a fade cut short: wanted again unmutes without a loop
    decide(70);
    EXPECT_EQ(sound.entries().back(), "volume 65535");
    EXPECT_FALSE(state.tonePlaying || state.noisePlaying);
}

TEST_F(SoundDecisionTest, SwitchingTheThresholdSoundOffSilences) {
    decide(70);
    rounds(19);
    sound.clear();
    setThresholdSound(state, sound, false);
    // A single stop and no fade-out before it.
    EXPECT_EQ(sound.entries(), Log{"stop-sound"});
    EXPECT_FALSE(state.soundAudible || state.tonePlaying || state.noisePlaying);
}

TEST(SoundThread, RunsFadesUntilStopped) {
    auto state = std::make_unique<ProgramState>();
    FakeSound sound;
    SoundThread thread(*state, sound, std::chrono::milliseconds(1));
    thread.start();
    thread.start();                                              // a second start changes nothing
    std::this_thread::sleep_for(std::chrono::milliseconds(20));  // idle: the thread sleeps until a request
    // The step is set before the request because the thread is already running: if it saw the
    // request first, it could begin the fade at the wrong step. The announcement comes last, to
    // wake it once both are in place.
    state->fadeStep = 18;
    state->fadeInRequest = true;
    announceFadeRequest(*state);
    // The thread clears the request at the end of the fade, so this returns soon after that; the
    // 30 seconds are only a limit for a slow machine.
    test_support::waitUntil([&] { return !state->fadeInRequest; }, std::chrono::seconds(30),
                            std::chrono::milliseconds(2));
    thread.stop();
    thread.stop();
    EXPECT_FALSE(state->fadeInRequest);
    // Exactly one fade in order; a second thread from the repeated start could have added or mixed
    // entries.
    EXPECT_EQ(sound.entries(), fadeInLog("sounds/ton.wav"));
}

}  // namespace
}  // namespace stillpoint::session_test
