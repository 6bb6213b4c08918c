// The two rules that end a session by themselves, checked at the end of every meditation result
// (also one with value 0): the session timer, then the stop-session rule. Each firing silences
// sound, marks which end sound is due and clicks Stop; they keep clicking on every further result
// until the session has ended.
#pragma once

#include "program_state.h"
#include "session_ports.h"

namespace stillpoint {

// Timer: fires once sessionSeconds reaches timerSeconds. Returns true when it fired.
bool checkSessionTimer(ProgramState& state, SoundOutput& sound, UiRequests& ui);

// Mean of the 0-100 level over the last `window` seconds ending at second `lastSecond`
// (integer division).
int meanLevelOfWindow(const ProgramState& state, int lastSecond, int window);

// Stop rule: armed once the thirty-second skip is off or done and sessionSeconds exceeds the window
// plus 20 seconds; fires when the window's mean level is below stopLevel. Returns true when it fired.
bool checkStopRule(ProgramState& state, SoundOutput& sound, UiRequests& ui);

}  // namespace stillpoint
