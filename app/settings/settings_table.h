// The settings in one table: where each stands in the thirty-character settings text, which field
// of ProgramState it sets, how its code reads and writes, and which control of the window shows it.
// Reading the text, writing it, applying it to the controls and the setting commands all use it.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <span>

#include "program_state.h"

namespace stillpoint {

// How a position's one-character code reads and writes.
enum class SettingCode {
    Choice,       // "1", "2", ... pick from `values`; any other code is replaced by `replacement`
    Binary,       // a number 0 or 1: "0" is 0, any other code 1; written "0" or "1"
    OnOff,        // "0" is off, any other code (a missing one too) on; written "0" or "1"
    OnlyOneIsOn,  // only "1" is on; written "0" or "1"
    Scale,        // the level scale: "2" is 2, any other code 1; 1 is written "1", anything else "2"
    AlwaysOff,    // read as off whatever the code; written "0"
};

struct SettingRow {
    std::size_t position;
    SettingCode code;
    std::atomic<std::int32_t> ProgramState::*number = nullptr;  // Choice, Binary, Scale
    std::atomic<bool> ProgramState::*flag = nullptr;            // OnOff, OnlyOneIsOn, AlwaysOff
    int band = -1;                                              // an OnOff of showBand[band]
    std::span<const std::int32_t> values = {};                  // Choice: the value of "1", "2", ...
    char replacement = '\0';                                    // Choice: replaces an unknown code
    int checkBox = 0;                  // the check box showing an on/off setting (Scale: checked for 1)
    std::span<const int> radios = {};  // the radio buttons: one per choice, per 0 and 1, or on and off
    bool redrawsChart = false;         // the chart shows this setting
};

std::span<const SettingRow> settingsTable();

// The setting as a number: the field's value, 1 or 0 for on and off.
std::int32_t settingValue(const ProgramState& state, const SettingRow& row);
void setSettingValue(ProgramState& state, const SettingRow& row, std::int32_t value);

// The radio button of the row that shows the setting's current value (0 when the row has none).
int radioOfValue(const ProgramState& state, const SettingRow& row);
// The value that a radio button of the row stands for; -1 when the button is not the row's.
std::int32_t valueOfRadio(const SettingRow& row, int radio);

// The row whose check box or radio button `controlId` is; null when none.
const SettingRow* settingOfControl(int controlId);

}  // namespace stillpoint
