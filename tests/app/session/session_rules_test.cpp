// Rules that act over many seconds: the thirty-second skip, mains interference, the session timer
// and the stop-session rule.
#include <gtest/gtest.h>

#include <algorithm>

#include "control_ids.h"
#include "mains_interference.h"
#include "session_fakes.h"

namespace stillpoint::session_test {
namespace {

// Matches whole log entries, so a longer entry that merely contains the text is not counted.
int count(const std::vector<std::string>& log, const std::string& entry) {
    return static_cast<int>(std::count(log.begin(), log.end(), entry));
}

// The skip takes effect on the 31st counted second, not at the 30th: after 30 ticks the clock
// still reads 30 and the skip is pending, and the next tick becomes second 1.
TEST(ThirtySecondSkip, The31stSecondRestartsTimeAndStatistics) {
    SessionRig rig;
    rig.state.skipFirst30 = true;
    rig.setPowers(1000, 1000, 1000, 1000, 1000, 1000, 0, 0);  // level 24 on the 0-100 scale
    rig.ticks(30);
    EXPECT_EQ(rig.state.sessionSeconds, 30);
    EXPECT_EQ(rig.state.sessionClock, 30);
    EXPECT_TRUE(rig.state.skipPending);
    EXPECT_EQ(rig.state.meanLevel100, 24);
    EXPECT_EQ(rig.state.powerSamples, 30.0);

    // The level changes on the same tick that restarts the means, so the old seconds would show:
    // with them the mean would be (30 x 24 + 70) / 31, about 25, and not 70.
    rig.setExamplePowers();  // level 70
    rig.tick();
    EXPECT_FALSE(rig.state.skipPending);
    EXPECT_EQ(rig.state.sessionSeconds, 1);
    EXPECT_EQ(rig.state.sampleIndex, 1);
    EXPECT_EQ(rig.state.sessionClock, 1);
    EXPECT_EQ(rig.ui.lastText(IDC_SESSION_TIME), "1");
    EXPECT_EQ(rig.state.powerSamples, 1.0);
    EXPECT_EQ(rig.state.meanLevel100, 70);  // means start again from this second
    EXPECT_EQ(rig.state.maxLevel100, 70);
    EXPECT_EQ(rig.state.bandMeanPower[idx(Band::Alpha1)], 3600);
    EXPECT_EQ(rig.level100(1), 70);  // entry 1 overwritten
    EXPECT_EQ(rig.level100(2), 24);  // the rest of the old entries stay

    rig.ticks(40);  // the skip happens once
    // 1 + 40. A second restart at the next 31st second would leave 11 here.
    EXPECT_EQ(rig.state.sessionSeconds, 41);
}

// Relies on skipFirst30 being off in a fresh state; second 31 is where a skip would have gone back
// to 1.
TEST(ThirtySecondSkip, OffCountsStraightOn) {
    SessionRig rig;
    rig.setExamplePowers();
    rig.ticks(31);
    EXPECT_EQ(rig.state.sessionSeconds, 31);
    EXPECT_EQ(rig.ui.lastText(IDC_SESSION_TIME), "31");
}

TEST(MainsInterference, ShownAboveTwoHundredThousandAndClearedAtIt) {
    SessionRig rig;
    struct Step {
        // Holds the row's own source line, which SCOPED_TRACE prints so that a failure names the
        // step.
        int line;
        float gamma2;
        bool shown;
    };
    // The sum covers the gamma2 values of the last three seconds. Step four drops the first 70000
    // and adds another, so it stays at 200001.
    const Step steps[] = {
        {__LINE__, 70000, false}, {__LINE__, 70000, false}, {__LINE__, 60001, true},  // 200001
        {__LINE__, 70000, true},   // 200001 again: nothing new is posted
        {__LINE__, 59999, false},  // 70000 + 59999 + 60001 = 200000
    };
    rig.setExamplePowers();
    int statusPosts = 0;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.line);
        rig.state.bandPower[idx(Band::Gamma2)] = step.gamma2;
        // Cleared before the tick, so lastText finds only what this step posted, and the last
        // step's posts are still there after the loop.
        rig.ui.clear();
        rig.tick();
        EXPECT_EQ(rig.state.interferenceShown, step.shown);
        // An empty text counts as a post as well, which is how the clearing step is included in
        // the total.
        if (rig.ui.lastText(IDC_STATUS)) {
            ++statusPosts;
        }
    }
    EXPECT_EQ(rig.ui.lastText(IDC_STATUS), "");
    EXPECT_EQ(rig.ui.lastText(IDC_INTERFERENCE), "");
    EXPECT_EQ(statusPosts, 2);  // shown once, cleared once
}

TEST(MainsInterference, ExactTexts) {
    SessionRig rig;
    rig.setExamplePowers();
    for (const float gamma2 : {70000.0F, 70000.0F, 60001.0F}) {
        rig.state.bandPower[idx(Band::Gamma2)] = gamma2;
        rig.tick();
    }
    EXPECT_EQ(rig.ui.lastText(IDC_STATUS), "A strong 50 (49) / 60 (59) Hz electrical interference.");
    EXPECT_EQ(rig.ui.lastText(IDC_INTERFERENCE), "50(49)/60(59)Hz");
    // The next window sums to exactly 200000 (69999 replaces the first 70000): cleared.
    rig.state.bandPower[idx(Band::Gamma2)] = 69999.0F;
    rig.tick();
    EXPECT_FALSE(rig.state.interferenceShown);
    EXPECT_EQ(rig.ui.lastText(IDC_INTERFERENCE), "");
}

// Calls the check directly instead of through the handler, whose ticks also post the session time;
// that is why the whole text log can be expected empty. 70000 + 70000 + 60000 is exactly 200000,
// and the sum must be above that.
TEST(MainsInterference, ExactlyTwoHundredThousandIsNotShown) {
    auto state = std::make_unique<ProgramState>();
    FakeUi ui;
    for (const float gamma2 : {70000.0F, 70000.0F, 60000.0F}) {
        checkMainsInterference(*state, ui, gamma2);
    }
    EXPECT_FALSE(state->interferenceShown);
    EXPECT_TRUE(ui.texts().empty());
}

TEST(MainsInterference, HugeGammaPowersDoNotOverflowTheSum) {
    auto state = std::make_unique<ProgramState>();
    FakeUi ui;
    for (int k = 0; k < 3; ++k) {
        // One value fits a signed 32-bit integer (at most 2147483647), but two make 4.0e9 and
        // three 6.0e9, so the sum needs a wider range.
        checkMainsInterference(*state, ui, 2.0e9F);
    }
    EXPECT_TRUE(state->interferenceShown);
}

// Seconds without band power leave the histories alone, so a test can lay out the levels itself.
class StopRuleTest : public ::testing::Test {
protected:
    SessionRig rig;
    void SetUp() override {
        rig.setPowers(0, 0, 0, 0, 0, 0, 0, 0);
        rig.state.stopRuleOn = true;
        rig.state.stopWindowSeconds = 60;
        rig.state.stopLevel = 50;
        // Sixty entries, one full stop window that ends at second 81.
        for (int i = 22; i <= 81; ++i) {
            rig.state.level100History[i] = 50;
        }
        rig.state.level100History[81] = 0;  // seconds 22-81 average 49; seconds 21-80 would average 50
        // Makes a window that lags by one second average exactly 50, which does not fire, so the
        // click at second 81 depends on the current second being included. With the zero at 81 the
        // right window gives 59 x 50 / 60, about 49.2.
        rig.state.level100History[21] = 50;
    }
};

// With a 60-second window, second 81 is the first whose window leaves out seconds 1 to 21.
TEST_F(StopRuleTest, FirstEvaluatedAt81SecondsOverSeconds22To81) {
    rig.ticks(80);
    EXPECT_EQ(rig.ui.stopClicks(), 0);
    EXPECT_FALSE(rig.state.stopRuleFired);
    rig.tick();
    EXPECT_EQ(rig.state.sessionSeconds, 81);
    EXPECT_EQ(rig.ui.stopClicks(), 1);
    EXPECT_TRUE(rig.state.stopRuleFired);
    // Firing stops the sound at once and clears this flag, so that a later STOPPED event does not
    // stop the sound again; the timer test below follows that path.
    EXPECT_FALSE(rig.state.silenceOnStopped);
    EXPECT_FALSE(rig.state.soundAudible);
    EXPECT_EQ(rig.sound.entries().back(), "stop-sound");
}

TEST_F(StopRuleTest, MeanAtTheStopLevelDoesNotFire) {
    // 59 x 50 + 60 = 3010, and 3010 / 60 is about 50.2. The mean has to be below the stop level to
    // fire.
    rig.state.level100History[81] = 60;  // 22-81 now average 50
    rig.ticks(81);
    EXPECT_EQ(rig.ui.stopClicks(), 0);
}

TEST_F(StopRuleTest, NotArmedWhileTheSkipIsPendingOrTheRuleIsOff) {
    rig.state.sessionSeconds = 81;  // zero results check the rule without counting a second
    // skipPending is already true in a fresh state, so switching the skip on is enough to hold the
    // rule back.
    rig.state.skipFirst30 = true;
    rig.tick(0.0F);
    EXPECT_EQ(rig.ui.stopClicks(), 0);
    rig.state.skipPending = false;
    rig.state.stopRuleOn = false;
    rig.tick(0.0F);
    EXPECT_EQ(rig.ui.stopClicks(), 0);
    // Same levels and same second with both bars lifted: the click shows that the flags, not the
    // history, kept the first two ticks quiet.
    rig.state.stopRuleOn = true;
    rig.tick(0.0F);
    EXPECT_EQ(rig.ui.stopClicks(), 1);
}

// stopRuleFired does not block further clicks; the rule is checked again on the next result and
// clicks while its condition still holds.
TEST_F(StopRuleTest, KeepsClickingUntilTheSessionEnds) {
    rig.ticks(81);
    rig.tick(0.0F);  // a zero result adds no second but still checks the rules
    EXPECT_EQ(rig.state.sessionSeconds, 81);
    EXPECT_EQ(rig.ui.stopClicks(), 2);
}

TEST(SessionTimer, ClicksStopWhenTheTimeIsReachedAndRingsTheBellsAtRelease) {
    SessionRig rig;
    rig.state.timerOn = true;
    rig.state.timerSeconds = 60;
    rig.setExamplePowers();
    rig.ticks(59);
    EXPECT_EQ(rig.ui.stopClicks(), 0);
    rig.tick();
    EXPECT_EQ(rig.ui.stopClicks(), 1);
    EXPECT_TRUE(rig.state.timerFired);
    EXPECT_FALSE(rig.state.silenceOnStopped);
    EXPECT_FALSE(rig.state.soundAudible);

    rig.tick(0.5F);  // below 1: no second, the timer still clicks
    EXPECT_EQ(rig.state.sessionSeconds, 60);
    EXPECT_EQ(rig.ui.stopClicks(), 2);

    // The library stops (sound kept for the end sound) and is released: bells after 1100 ms.
    rig.sound.clear();
    // STOPPED has to come before RELEASED here: it finds silenceOnStopped false, leaves the sound
    // alone and sets the flag again for the next stop.
    rig.handler.handleStateEvent(QMX_STATE_STOPPED);
    EXPECT_EQ(count(rig.sound.entries(), "stop-sound"), 0);
    EXPECT_TRUE(rig.state.silenceOnStopped);
    rig.handler.handleStateEvent(QMX_STATE_RELEASED);
    // Full volume comes first, as the volume may still be low from a fade or a mute and the bells
    // would then not be heard.
    EXPECT_EQ(rig.sound.entries(), (std::vector<std::string>{"volume 65535", "play sounds/bells.wav"}));
    // The wait goes through the clock port, so the fake records it and the test can check its
    // length.
    EXPECT_EQ(rig.clock.sleeps(), std::vector<int>{1100});
    // Cleared at release, so the timer's end is not carried over into the next session.
    EXPECT_FALSE(rig.state.timerFired);
}

TEST(SessionTimer, StopRuleEndPlaysTheStopSessionSound) {
    SessionRig rig;
    rig.state.stopRuleOn = true;
    // The flag is set by hand, so no seconds need to be played. At release it selects the
    // stop-session file, where timerFired selected the bells.
    rig.state.stopRuleFired = true;
    rig.handler.handleStateEvent(QMX_STATE_RELEASED);
    EXPECT_EQ(rig.sound.entries(), (std::vector<std::string>{"volume 65535", "play sounds/stopsession.wav"}));
    EXPECT_EQ(rig.clock.sleeps(), std::vector<int>{1100});
}

// timerOn keeps its initial value; a set time alone, even when passed twice over, must not end the
// session.
TEST(SessionTimer, OffNeverClicks) {
    SessionRig rig;
    rig.state.timerSeconds = 60;
    rig.setExamplePowers();
    rig.ticks(120);
    EXPECT_EQ(rig.ui.stopClicks(), 0);
}

}  // namespace
}  // namespace stillpoint::session_test
