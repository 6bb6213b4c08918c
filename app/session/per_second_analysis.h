// One second of a session, run on the algorithm library's dispatcher thread for every non-zero
// meditation result: bookkeeping and the thirty-second skip, band ratios and statistics, the
// mains-interference test, the level, distraction and sinking, both level scales, the time
// counters and runs, and the statistics texts.
//
// A second whose band powers are not all finite and non-negative counts like a second whose total
// power is 0: it advances the session time and nothing else (no ratios, level, history entries or
// statistics).
#pragma once

#include "program_state.h"
#include "session_ports.h"

namespace stillpoint {

// Returns true when the second had usable band power (and so produced a level).
bool analyseSecond(ProgramState& state, UiRequests& ui, SessionClock& clock);

}  // namespace stillpoint
