// The mains-interference test: a strong 50/60 Hz hum shows as Gamma2 power. The last three Gamma2
// powers are summed; above 200000 the status line and the red mark say so, at or below it both clear.
#pragma once

#include "program_state.h"
#include "session_ports.h"

namespace stillpoint {

inline constexpr char kInterferenceStatusText[] = "A strong 50 (49) / 60 (59) Hz electrical interference.";
inline constexpr char kInterferenceMarkText[] = "50(49)/60(59)Hz";

void checkMainsInterference(ProgramState& state, UiRequests& ui, float gamma2Power);

}  // namespace stillpoint
