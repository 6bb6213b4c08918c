// What the window's Start, Pause and Stop commands do through the session code.
#include <gtest/gtest.h>

#include "control_ids.h"
#include "session_commands.h"
#include "session_fakes.h"

namespace stillpoint::session_test {
namespace {

using Log = std::vector<std::string>;

// prepareStart returns false unless the state is idle, and the stopped state is what makes it idle
// again after the five counted seconds.
TEST(SessionCommands, StartActsOnlyWhileIdleAndResetsTheCounters) {
    SessionRig rig;
    rig.setExamplePowers();
    rig.ticks(5);
    EXPECT_FALSE(prepareStart(rig.state, rig.ui, rig.display));  // a session is running

    rig.handler.handleStateEvent(QMX_STATE_STOPPED);
    // Drops what the session and its stop wrote, so the whole-list comparisons below see
    // prepareStart's output alone and fail on an extra entry or a changed order.
    rig.ui.clear();
    rig.display.clear();
    ASSERT_TRUE(prepareStart(rig.state, rig.ui, rig.display));
    EXPECT_EQ(rig.ui.texts(), (std::vector<RecordingUi::Text>{{IDC_INTERFERENCE, ""}, {IDC_ADVICE, ""}}));
    EXPECT_EQ(rig.display.log(), (Log{"clear-headset", "chart"}));
    EXPECT_EQ(rig.state.sessionSeconds, 0);
    EXPECT_EQ(rig.state.sessionClock, 0);
    EXPECT_EQ(rig.state.sampleIndex, 0);
    EXPECT_EQ(rig.state.level100Sum, 0);
    EXPECT_EQ(rig.state.mst50, 0);
    EXPECT_TRUE(rig.state.skipPending);
    EXPECT_EQ(rig.state.meanLevel100, 70);  // the means stay until the next session's first second
}

// Before a pause the sound is stopped only with the timer on and the algorithm not running; for a
// stop, only with the timer off.
TEST(SessionCommands, PauseAndStopSilenceByTheRules) {
    struct Row {
        int line;
        bool timerOn;
        bool algoRunning;
        Log beforePause;
        Log stop;
    };
    const Row rows[] = {
        {__LINE__, false, false, {}, {"stop"}},
        {__LINE__, true, false, {"stop"}, {}},  // an end sound may be playing or due
        {__LINE__, true, true, {}, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.line);
        SessionRig rig;
        rig.state.timerOn = row.timerOn;
        rig.state.algoRunning = row.algoRunning;
        silenceBeforePause(rig.state, rig.sound);
        EXPECT_EQ(rig.sound.log(), row.beforePause);
        rig.sound.clear();
        // Set again so that the last check shows silenceForStop clearing the flag itself, even in
        // the rows where it sends no stop.
        rig.state.soundAudible = true;
        silenceForStop(rig.state, rig.sound);
        EXPECT_EQ(rig.sound.log(), row.stop);
        EXPECT_FALSE(rig.state.soundAudible);
    }
}

TEST(SessionCommands, PauseForgetsTheLoopAndResumeRestartsTheRadioCount) {
    SessionRig rig;
    // noisePlaying is not set here, so the check below only shows that it stays false.
    rig.state.soundAudible = rig.state.tonePlaying = true;
    silenceAfterPause(rig.state, rig.sound);
    EXPECT_EQ(rig.sound.log(), Log{"stop"});
    EXPECT_FALSE(rig.state.soundAudible || rig.state.tonePlaying || rig.state.noisePlaying);
    markResumed(rig.state, rig.clock);
    // 42 is the rig clock's second: the count resumes from the present, not from the last tick
    // before the pause.
    EXPECT_EQ(rig.state.lastTickSecond, 42);
    clearLevelForStop(rig.ui);
    EXPECT_EQ(rig.ui.lastText(IDC_LEVEL), "");
}

}  // namespace
}  // namespace stillpoint::session_test
