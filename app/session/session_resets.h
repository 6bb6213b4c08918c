// The sets of fields that a session begin, the thirty-second skip and the Start command put back
// to zero, and those the library's stop sets. State only: no texts, sounds or pictures.
#pragma once

#include "program_state.h"

namespace stillpoint {

// The statistics that start again at session begin and at the thirty-second skip: ring index,
// powered-second count, distraction and sinking sums and maxima, level sums and maxima, time
// counters, every run and longest run, and each band's ratio sum, power sum and maximum.
void resetSessionStatistics(ProgramState& state);

// Session begin: the statistics above plus sessionSeconds, sampleIndex and the interference window;
// the thirty-second skip is pending again and the session runs. sessionClock and the means stay.
void resetForSessionBegin(ProgramState& state);

// The Start command: the skip is pending again; session time, level sums, time counters, runs,
// longest runs and the distraction and sinking sums and maxima go to 0, and so does sampleIndex.
void resetForStartCommand(ProgramState& state);

// The library stopped: no sound is audible or playing, no session runs, the program is idle and the
// library no longer runs. Applied on its stopped event, or by the session control when that event
// was dropped.
void markLibraryStopped(ProgramState& state);

// The library was released: no sound is audible, no session runs, the signal is neither lost nor
// shown (the caller shows the empty signal picture), the program is idle and the library neither
// runs nor is initialised. Applied on its released event, or by the session control when that event
// was dropped.
void markLibraryReleased(ProgramState& state);

}  // namespace stillpoint
