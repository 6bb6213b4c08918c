// The settings file "eeg.cfg": one line of thirty codes with no line end (settings_text.h).
// Read once while the main window is created (UI thread); written on every change and at shutdown
// by the settings writer (settings_writer.h), off the UI thread.
#pragma once

#include <filesystem>
#include <string_view>

#include "program_state.h"

namespace stillpoint {

inline constexpr char kSettingsFileName[] = "eeg.cfg";

// Fills state.settingsText from the first line of the file. When the file cannot be opened, writes
// the default text into a new file and uses it; when that fails too, uses the default text in
// memory. Apply the text afterwards with applySettings (settings_text.h).
void loadSettings(ProgramState& state, const std::filesystem::path& file = kSettingsFileName);

// Rebuilds state.settingsText from the settings and writes it. Returns false when the file could
// not be written (the old file, if any, is then left as it was).
bool saveSettings(ProgramState& state, const std::filesystem::path& file = kSettingsFileName);

// Replaces the file's contents so that a crash or power loss leaves either the old or the new
// contents, never a truncated file: a temporary file beside it is written, flushed to disk and
// renamed over it. Returns false on any failure (the temporary file is removed).
bool replaceFileContents(const std::filesystem::path& file, std::string_view contents);

}  // namespace stillpoint
