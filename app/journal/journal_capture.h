// The journal's records taken from the program's state record: one line for each place where the
// session hands the journal something.
//
//   writer.addSecond(journal::captureSecond(state, hadLevel));        after the per-second analysis
//   writer.endSession(journal::captureEnd(state, reason, status, advice));  after the assessment
//
// Both read the state as the dispatcher thread (seconds) or the ending sequence (end values) left it.
#pragma once

#include <string>

#include "journal_records.h"
#include "program_state.h"

namespace stillpoint::journal {

// The second just analysed (state.sampleIndex); `hadLevel` is what the analysis answered.
SecondValues captureSecond(const ProgramState& state, bool hadLevel);

// The values the window shows at the end of a session, with the status line's verdict and the
// advice text as shown.
SessionEnd captureEnd(const ProgramState& state, EndReason reason, std::string status, std::string advice);

}  // namespace stillpoint::journal
