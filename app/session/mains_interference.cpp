/*
 * Keeps the last three Gamma2 powers in a ring of whole numbers and compares their sum with a
 * fixed limit, so one moderate peak does not raise the warning. For example, 90000, 60000 and
 * 60000 sum to 210000 and raise it.
 */
#include "mains_interference.h"

#include <cstdint>

#include "control_ids.h"
#include "numeric_conversions.h"

namespace stillpoint {

void checkMainsInterference(ProgramState& state, UiRequests& ui, float gamma2Power) {
    int slot = state.interferenceSlot;
    if (slot < 0 || slot > 2) {
        slot = 0;
    }
    state.interferenceWindow[static_cast<std::size_t>(slot)] = truncateToInt(gamma2Power);
    state.interferenceSlot = (slot + 1) % 3;

    // Summed in 64 bits: three powers near the int32 limit must not overflow.
    std::int64_t sum = 0;
    for (const std::int32_t power : state.interferenceWindow) {
        sum += power;
    }
    // The flag limits posting to the crossings; otherwise every quiet second would blank the
    // status line.
    if (sum > 200000 && !state.interferenceShown) {
        ui.postSetText(IDC_STATUS, kInterferenceStatusText);
        state.interferenceShown = true;
        ui.postSetText(IDC_INTERFERENCE, kInterferenceMarkText);
    } else if (sum <= 200000 && state.interferenceShown) {
        state.interferenceShown = false;
        ui.postSetText(IDC_STATUS, "");
        ui.postSetText(IDC_INTERFERENCE, "");
    }
}

}  // namespace stillpoint
