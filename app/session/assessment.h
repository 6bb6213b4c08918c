// The written assessment of a stopped session: a verdict for the status line and an advice text.
// Computed from the statistics at the moment of Stop, on the UI thread.
#pragma once

#include <string>

#include "program_state.h"
#include "session_ports.h"

namespace stillpoint {

struct SessionAssessment {
    std::string status;  // verdict, or empty
    std::string advice;  // advice, or empty when the session earns none
};

SessionAssessment assessSession(const ProgramState& state);

// Posts the verdict to the status line and the advice to the advice line.
void postSessionAssessment(const ProgramState& state, UiRequests& ui);

}  // namespace stillpoint
