/*
 * Ends a session when its time is up or its recent levels are too low. Both checks only read the
 * state until they fire. One shared helper then silences the sound, raises the caller's flag and
 * posts a Stop click.
 */
#include "session_end_rules.h"

#include <cstdint>

namespace stillpoint {

namespace {

void endSession(ProgramState& state, SoundOutput& sound, UiRequests& ui, std::atomic<bool>& firedFlag) {
    state.silenceOnStopped = false;
    sound.stopAll();
    state.soundAudible = false;
    // Set before the click is posted, so the flag is already up when the window runs its Stop
    // command.
    firedFlag = true;
    ui.postClickStop();
}

}  // namespace

bool checkSessionTimer(ProgramState& state, SoundOutput& sound, UiRequests& ui) {
    if (!state.timerOn || state.sessionSeconds < state.timerSeconds) {
        return false;
    }
    endSession(state, sound, ui, state.timerFired);
    return true;
}

int meanLevelOfWindow(const ProgramState& state, int lastSecond, int window) {
    if (window <= 0) {
        return 0;
    }
    std::int64_t sum = 0;
    for (int k = 0; k < window; ++k) {
        sum += historyAt(state.level100History, static_cast<std::int64_t>(lastSecond) - k);
    }
    return static_cast<int>(sum / window);
}

bool checkStopRule(ProgramState& state, SoundOutput& sound, UiRequests& ui) {
    const int window = state.stopWindowSeconds;
    const int seconds = state.sessionSeconds;
    const bool skipDone = !state.skipFirst30 || !state.skipPending;
    // With a window of 30 the rule is first armed at second 51 and averages seconds 22 to 51.
    if (!state.stopRuleOn || !skipDone || window <= 0 || seconds <= window + 20) {
        return false;
    }
    if (meanLevelOfWindow(state, seconds, window) >= state.stopLevel) {
        return false;
    }
    endSession(state, sound, ui, state.stopRuleFired);
    return true;
}

}  // namespace stillpoint
