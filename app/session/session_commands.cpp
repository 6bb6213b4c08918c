/*
 * Carries out the immediate steps of Start, Pause, Resume and Stop, the threshold sound switch and
 * the end on a full history. Callers pass in the shared state and the ports, and where playback is
 * cut the matching sound flags are cleared after it.
 */
#include "session_commands.h"

#include "control_ids.h"
#include "session_resets.h"

namespace stillpoint {

bool prepareStart(ProgramState& state, UiRequests& ui, Display& display) {
    if (!state.idle) {
        return false;
    }
    ui.postSetText(IDC_INTERFERENCE, "");
    ui.postSetText(IDC_ADVICE, "");
    resetForStartCommand(state);
    display.clearHeadsetPicture();
    state.sampleIndex = 0;
    // Requested after the index is back at 0, so the drawing doesn't use the old position.
    display.requestChartRedraw();
    return true;
}

void silenceBeforePause(ProgramState& state, SoundOutput& sound) {
    if ((state.timerOn || state.stopRuleOn) && !state.algoRunning) {
        sound.stopAll();
    }
}

// Restarts the radio check's count; otherwise the pause itself would pass for missing ticks.
void markResumed(ProgramState& state, SessionClock& clock) { state.lastTickSecond = clock.utcSecond(); }

void silenceAfterPause(ProgramState& state, SoundOutput& sound) {
    sound.stopAll();
    state.soundAudible = false;
    state.noisePlaying = false;
    state.tonePlaying = false;
}

void clearLevelForStop(UiRequests& ui) { ui.postSetText(IDC_LEVEL, ""); }

void silenceForStop(ProgramState& state, SoundOutput& sound) {
    // With either on, an end-of-session sound may be due and must not be cut off.
    if (!state.timerOn && !state.stopRuleOn) {
        sound.stopAll();
    }
    state.soundAudible = false;
}

void setThresholdSound(ProgramState& state, SoundOutput& sound, bool on) {
    state.thresholdSoundOn = on;
    if (!on) {
        sound.stopAll();
        state.soundAudible = false;
        state.noisePlaying = false;
        state.tonePlaying = false;
    }
}

void silenceForFullHistory(ProgramState& state, SoundOutput& sound, Display& display) {
    display.showThresholdIndicator(false);
    sound.stopAll();
    state.soundAudible = false;
}

}  // namespace stillpoint
