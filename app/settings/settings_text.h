// The settings text: thirty one-character codes, one per setting, as kept in ProgramState and in
// the settings file. This file turns codes into settings and settings into codes.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

#include "program_state.h"

namespace stillpoint {

inline constexpr std::size_t kSettingsLength = 30;
// The text used when there is no settings file.
inline constexpr std::string_view kDefaultSettingsText = "300101100000000023100000110000";

using SettingsText = std::array<char, kSettingsLength + 1>;

SettingsText defaultSettingsText();

// The first line of a file's contents: up to 30 characters, ending at the first line end ("\n" or
// "\r\n"), which is not kept. Missing positions are NUL. Every byte value is accepted as a code.
SettingsText settingsTextFromContents(std::string_view contents);

// Applies positions 0 to 29 of state.settingsText, in order, to the settings fields. A code out of
// range at positions 0, 16, 17 and 18 is replaced (by "4", "4", "3" and "2") in settingsText too,
// so the replacement is what gets saved. Every byte value gives a valid setting.
void applySettings(ProgramState& state);

// Rebuilds all thirty codes of state.settingsText from the settings fields (position 21 is always
// "0") and returns the text to write.
std::string_view storeSettingsIntoText(ProgramState& state);

}  // namespace stillpoint
