// The event handler: library states, signal pictures, session begin and the order of a second's
// steps, and the callback that finds the handler by its user-data word.
#include <gtest/gtest.h>

#include <bit>

#include "control_ids.h"
#include "event_callback.h"
#include "session_fakes.h"

namespace stillpoint::session_test {
namespace {

using Enables = std::vector<std::pair<int, bool>>;
using Log = std::vector<std::string>;

// A state the library does not have.
constexpr int kUnknownState = 0x0700;

// Each row sends one event to a fresh rig, so rows can't affect each other. A false flag in a row
// therefore doesn't tell whether the event cleared it or left it alone.
TEST(StateEvents, ButtonsPicturesAndFlagsOfEachState) {
    struct Row {
        // Holds __LINE__ of the row, which SCOPED_TRACE prints on a failure, so the message leads
        // to the row and not just to the shared checks in the loop.
        int line;
        int code;
        Log pictures;
        // nullopt means the event must post no text to the pause button at all, which differs from
        // posting the same text again.
        std::optional<std::string> pauseText;
        // Compared as a whole vector, so the order of the enable calls and any repeated call
        // matter, not just the final state of each button.
        Enables enables;
        bool algoRunning;
        bool algoInited;
    };
    const Row rows[] = {
        {.line = __LINE__,
         .code = QMX_STATE_READY,
         .pictures = {},
         .pauseText = "Pause",
         .enables = {{IDC_PAUSE, true}, {IDC_START, false}},
         .algoRunning = false,
         .algoInited = true},
        {.line = __LINE__,
         .code = QMX_STATE_RUNNING,
         .pictures = {},
         .pauseText = "Pause",
         .enables = {{IDC_STOP, true}, {IDC_PAUSE, true}, {IDC_START, false}},
         .algoRunning = true,
         .algoInited = true},
        {.line = __LINE__,
         .code = QMX_STATE_BASELINE,
         .pictures = {},
         .pauseText = "Pause",
         .enables = {{IDC_STOP, true}},
         .algoRunning = true,
         .algoInited = false},
        {.line = __LINE__,
         .code = QMX_STATE_RESERVED,
         .pictures = {},
         .pauseText = "Pause",
         .enables = {{IDC_STOP, true}},
         .algoRunning = true,
         .algoInited = false},
        {.line = __LINE__,
         .code = QMX_STATE_STOPPED,
         .pictures = {},
         .pauseText = "Pause",
         .enables = {{IDC_PAUSE, false}, {IDC_STOP, false}, {IDC_START, true}},
         .algoRunning = false,
         .algoInited = false},
        {.line = __LINE__,
         .code = QMX_STATE_PAUSED,
         .pictures = {"picture status images/pause.bmp", "full-chart"},
         .pauseText = "Resume",
         .enables = {{IDC_STOP, true}, {IDC_PAUSE, true}, {IDC_START, false}},
         .algoRunning = false,
         .algoInited = false},
        {.line = __LINE__,
         .code = QMX_STATE_BULK,
         .pictures = {},
         .pauseText = "Pause",
         .enables = {{IDC_PAUSE, false}, {IDC_STOP, true}},
         .algoRunning = true,
         .algoInited = false},
        {.line = __LINE__,
         .code = kUnknownState,
         .pictures = {},
         .pauseText = std::nullopt,
         .enables = {},
         .algoRunning = false,
         .algoInited = false},
        {.line = __LINE__,
         .code = kUnknownState | QMX_REASON_SIGNAL,
         .pictures = {},
         .pauseText = std::nullopt,
         .enables = {},
         .algoRunning = false,
         .algoInited = false},  // no reason check
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.line);
        SessionRig rig;
        rig.handler.handleStateEvent(row.code);
        // RUNNING draws nothing here because the rig is idle. With idle false and no session
        // running it draws the play picture, as RunningOutsideASessionShowsPlay checks.
        EXPECT_EQ(rig.display.entries(), row.pictures);
        EXPECT_EQ(rig.ui.lastText(IDC_PAUSE), row.pauseText);
        EXPECT_EQ(rig.ui.enables(), row.enables);
        EXPECT_EQ(rig.state.algoRunning, row.algoRunning);
        EXPECT_EQ(rig.state.algoInited, row.algoInited);
        // Holds for RUNNING too: a state event alone doesn't end idling. That takes the first
        // non-zero meditation result.
        EXPECT_TRUE(rig.state.idle);
    }
}

// The code carries a state and a reason ORed into one int, and both parts take effect. For PAUSED
// the state's own two pictures come first and the no-signal picture last, so it is the status
// picture that stays.
TEST(StateEvents, ReasonSignalDuringASessionMarksTheSignalLost) {
    struct Row {
        int line;
        int code;
        Log pictures;
    };
    const Row rows[] = {
        {__LINE__,
         static_cast<int>(QMX_STATE_PAUSED) | QMX_REASON_SIGNAL,
         {"picture status images/pause.bmp", "full-chart", "picture status images/no_signal.bmp"}},
        {__LINE__, static_cast<int>(QMX_STATE_RUNNING) | QMX_REASON_SIGNAL, {"picture status images/no_signal.bmp"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.line);
        SessionRig rig;
        // Puts the rig in a running session directly, without a meditation result. In the idle
        // case tested next, the same reason bit leaves signalLost false.
        rig.state.idle = false;
        rig.state.sessionRunning = true;
        rig.handler.handleStateEvent(row.code);
        EXPECT_EQ(rig.display.entries(), row.pictures);
        EXPECT_TRUE(rig.state.signalLost);
    }
}

// STOPPED without the reason draws nothing while idle, as the table above shows, so both pictures
// come from the reason bit. Play has to be drawn second, because both go to the status picture and
// the later one remains.
TEST(StateEvents, ReasonSignalWhileIdleShowsPlayLast) {
    SessionRig rig;
    rig.handler.handleStateEvent(static_cast<int>(QMX_STATE_STOPPED) | QMX_REASON_SIGNAL);
    EXPECT_EQ(rig.display.entries(), (Log{"picture status images/no_signal.bmp", "picture status images/play.bmp"}));
    EXPECT_FALSE(rig.state.signalLost);
}

TEST(StateEvents, RunningOutsideASessionShowsPlay) {
    SessionRig rig;
    rig.state.idle = false;  // Start pressed, session not counting yet
    rig.handler.handleStateEvent(QMX_STATE_RUNNING);
    EXPECT_EQ(rig.display.entries(), Log{"picture status images/play.bmp"});
}

TEST(StateEvents, StoppedSilencesUnlessAnEndSoundIsDue) {
    for (const bool silence : {true, false}) {
        SCOPED_TRACE(silence);
        SessionRig rig;
        // False stands for an end sound that must be allowed to play on, so the stop event may not
        // send stop-sound.
        rig.state.silenceOnStopped = silence;
        rig.state.idle = false;
        rig.state.sessionRunning = true;
        rig.state.soundAudible = rig.state.tonePlaying = rig.state.noisePlaying = true;
        rig.handler.handleStateEvent(QMX_STATE_STOPPED);
        EXPECT_EQ(rig.sound.entries(), silence ? Log{"stop-sound"} : Log{});
        // The flag is true again after either run, so a false value spares the sound for one stop
        // event only and the next one silences as usual.
        EXPECT_TRUE(rig.state.silenceOnStopped);
        // The sound flags are cleared even when stop-sound was not sent, so they don't tell
        // whether an end sound is still playing.
        EXPECT_FALSE(rig.state.soundAudible || rig.state.tonePlaying || rig.state.noisePlaying);
        EXPECT_FALSE(rig.state.sessionRunning);
        EXPECT_TRUE(rig.state.idle);
    }
}

// Every flag is first set to the opposite of what is expected afterwards, so each check proves
// that the event itself changed it.
TEST(StateEvents, ReleasedEndsTheSession) {
    SessionRig rig;
    rig.state.idle = false;
    rig.state.sessionRunning = true;
    rig.state.signalLost = true;
    rig.state.algoInited = rig.state.algoRunning = rig.state.soundAudible = true;
    rig.state.shownSignalLevel = 5;
    rig.handler.handleStateEvent(QMX_STATE_RELEASED);

    EXPECT_EQ(rig.sound.entries(), Log{"stop-sound"});
    // Release has to go through without waiting.
    EXPECT_TRUE(rig.clock.sleeps().empty());
    EXPECT_EQ(rig.display.entries(),
              (Log{"picture signal images/connect_nosignal0.bmp", "picture status images/white19x21.bmp"}));
    // One log records both calls, which fixes their order: the reader is stopped before the
    // connection is released, so it isn't left reading from a connection that is gone.
    EXPECT_EQ(rig.headset.entries(), (Log{"reader stop", "connection release"}));
    EXPECT_EQ(rig.ui.lastText(IDC_PAUSE), "Pause");
    EXPECT_EQ(rig.ui.enables(), (Enables{{IDC_PAUSE, false}, {IDC_STOP, false}, {IDC_START, true}}));
    EXPECT_TRUE(rig.state.idle);
    EXPECT_FALSE(rig.state.sessionRunning || rig.state.signalLost || rig.state.soundAudible);
    EXPECT_FALSE(rig.state.algoInited || rig.state.algoRunning);
    // Signal events yield levels 2 to 5 in the test below, so 0 matches none of them and the first
    // signal event after a new connection draws its picture again.
    EXPECT_EQ(rig.state.shownSignalLevel, 0);
}

// All steps share one rig, so their order matters: each step's expected drawing depends on the
// level left by the step before.
TEST(SignalEvents, PictureDrawnOnlyWhenTheLevelChanges) {
    SessionRig rig;
    struct Step {
        int line;
        int code;
        // The digit in the picture name equals the level for 5, 4 and 3, but level 2 uses
        // connect_nosignal1.bmp, so the name can't be built from the level alone.
        int level;
        Log drawn;
    };
    const Step steps[] = {
        {__LINE__, QMX_SIGNAL_GOOD, 5, {"picture signal images/connect_ok5.bmp"}},
        {__LINE__, QMX_SIGNAL_GOOD, 5, {}},
        {__LINE__, QMX_SIGNAL_MEDIUM, 4, {"picture signal images/connect_3dots4.bmp"}},
        {__LINE__, QMX_SIGNAL_POOR, 3, {"picture signal images/connect_2dots3.bmp"}},
        {__LINE__, QMX_SIGNAL_NONE, 2, {"picture signal images/connect_nosignal1.bmp"}},
        {__LINE__, 4, 2, {}},
        {__LINE__, -1, 2, {}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.line);
        // Emptied before each step, so an empty expected log means this step drew nothing, as with
        // the second QMX_SIGNAL_GOOD.
        rig.display.clear();
        rig.handler.handleSignalEvent(step.code);
        EXPECT_EQ(rig.display.entries(), step.drawn);
        EXPECT_EQ(rig.state.signalLevel, step.level);
        EXPECT_EQ(rig.state.shownSignalLevel, step.level);
    }
}

TEST(MeditationResults, FirstNonZeroResultBeginsTheSession) {
    SessionRig rig;
    rig.state.connectSoundOn = true;
    rig.state.signalLost = true;
    rig.state.sessionClock = 0;
    // The example powers give level 70, below this old 90. A maximum that was only updated would
    // stay at 90, so the 70 expected later proves that the session start resets it.
    rig.state.maxLevel100 = 90;  // from an earlier session
    rig.state.interferenceShown = true;
    rig.setExamplePowers();

    rig.tick(0.0F);
    // Counts as zero, as it would after truncation to an integer, while -3.0F further down does
    // not.
    rig.tick(0.99F);
    // Converting NaN to an integer is undefined in C++, so it needs its own handling. It is
    // expected to count as zero and begin nothing.
    rig.tick(std::numeric_limits<float>::quiet_NaN());
    EXPECT_TRUE(rig.state.idle);
    EXPECT_EQ(rig.state.sessionSeconds, 0);
    EXPECT_TRUE(rig.ui.texts().empty());

    rig.tick(-3.0F);  // any non-zero value counts
    EXPECT_FALSE(rig.state.idle);
    EXPECT_FALSE(rig.state.signalLost);
    EXPECT_TRUE(rig.state.sessionRunning);
    EXPECT_EQ(rig.state.sessionSeconds, 1);
    EXPECT_EQ(rig.state.maxLevel100, 70);
    EXPECT_EQ(rig.state.lastTickSecond, 42);
    // The volume has to be set before the connect sound starts. Only the first two entries are
    // checked, so later sounds in the same second are allowed.
    EXPECT_EQ(rig.sound.entries().at(0), "volume 65535");
    EXPECT_EQ(rig.sound.entries().at(1), "play sounds/connect.wav");
    EXPECT_EQ(rig.clock.sleeps(), std::vector<int>{500});
    EXPECT_EQ(rig.ui.lastText(IDC_START_CLOCK), "07:05:09  02/11/2025");
    EXPECT_EQ(rig.display.entries().back(), "chart");
}

TEST(MeditationResults, StepsOfOneSecondInOrder) {
    SessionRig rig;
    rig.state.algoInited = true;
    rig.state.levelScale = 2;
    rig.setExamplePowers();
    rig.tick();
    const auto texts = rig.ui.texts();
    // Stops the test here when nothing was posted, since front() on an empty vector is undefined.
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ(texts.front(), (FakeUi::Text{IDC_START_CLOCK, "07:05:09  02/11/2025"}));
    EXPECT_EQ(texts[1], (FakeUi::Text{IDC_SESSION_TIME, "1"}));
    // Band rows first (Gamma1 leads), then distraction and sinking, then the statistics texts,
    // then the level mean and maximum.
    EXPECT_EQ(texts[2].control, IDC_GAMMA1_RATIO);
    // Finds the first text posted to a control. A control without any text yields texts.size(),
    // which is past every real index, so the left-hand control of each EXPECT_LT below has to be
    // present.
    const auto position = [&](int control) {
        for (std::size_t k = 0; k < texts.size(); ++k) {
            if (texts[k].control == control) {
                return k;
            }
        }
        return texts.size();
    };
    // The last field of one band comes before the first field of another, so a band's row is
    // finished before the next one starts.
    EXPECT_LT(position(IDC_GAMMA2_MAX), position(IDC_BETA1_RATIO));
    EXPECT_LT(position(IDC_DELTA_MAX), position(IDC_DISTRACTION_MEAN));
    EXPECT_LT(position(IDC_SINKING_MAX), position(IDC_LEVEL));
    EXPECT_LT(position(IDC_MST100), position(IDC_LEVEL_MEAN));
    EXPECT_EQ(texts.back(), (FakeUi::Text{IDC_LEVEL_MAX, "70"}));
    EXPECT_EQ(rig.ui.lastText(IDC_LEVEL), " 70/100");
    EXPECT_EQ(rig.ui.lastText(IDC_AVERAGE), " 70");
    EXPECT_EQ(rig.ui.lastText(IDC_LEVEL_MEAN), "70/100");
}

TEST(EventCallback, FindsTheHandlerByItsUserData) {
    SessionRig rig;
    {
        EventHandlerRegistration registration(rig.handler);
        ASSERT_NE(registration.userData(), 0);
        // Results travel as the raw bits of a float in an integer word: 60.0F becomes 0x42700000.
        // A plain integer 60 would be read back as about 8.4e-41, which counts as zero and would
        // begin no session.
        const auto word = [](float value) { return std::bit_cast<std::int32_t>(value); };
        sessionEventCallback(QMX_EVENT_STATE, QMX_STATE_READY, 0, 0, 0, 0, 0, 0, registration.userData());
        EXPECT_TRUE(rig.state.algoInited);
        rig.setExamplePowers();
        sessionEventCallback(QMX_EVENT_RESULT, QMX_SIG_ATTENTION, word(60), 0, 0, 0, 0, 0, registration.userData());
        // An attention result with the same value must not begin the session; only the meditation
        // result that follows does.
        EXPECT_TRUE(rig.state.idle);
        sessionEventCallback(QMX_EVENT_RESULT, QMX_SIG_MEDITATION, word(60), 0, 0, 0, 0, 0, registration.userData());
        EXPECT_EQ(rig.state.sessionSeconds, 1);
        sessionEventCallback(QMX_EVENT_SIGNAL, QMX_SIGNAL_GOOD, 0, 0, 0, 0, 0, 0, registration.userData());
        EXPECT_EQ(rig.state.signalLevel, 5);
        sessionEventCallback(0x08000000, 0, 0, 0, 0, 0, 0, 0, registration.userData());  // unknown kind
        // A word that names no handler is ignored.
        sessionEventCallback(QMX_EVENT_STATE, QMX_STATE_RUNNING, 0, 0, 0, 0, 0, 0, registration.userData() + 1);
        sessionEventCallback(QMX_EVENT_STATE, QMX_STATE_RUNNING, 0, 0, 0, 0, 0, 0, 0);
        // RUNNING sets algoRunning when it reaches the handler, so false shows that neither call
        // above got through.
        EXPECT_FALSE(rig.state.algoRunning);
    }
    // The registration ended with the block, while the rig still exists, so a wrongly delivered
    // event would show in its state.
    sessionEventCallback(QMX_EVENT_STATE, QMX_STATE_RUNNING, 0, 0, 0, 0, 0, 0, 1);
    EXPECT_FALSE(rig.state.algoRunning);
}

}  // namespace
}  // namespace stillpoint::session_test
