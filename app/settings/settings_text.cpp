/*
 * Converts between the settings text and the settings themselves, one character per table row.
 * File contents are first copied into a zero-filled text; applying then reads each code into its
 * field, and storing turns each field back into a code. Applying and storing share the text in the
 * program state, so a loaded text must be applied before anything is stored, or its codes are
 * overwritten.
 */
#include "settings_text.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "settings_table.h"

namespace stillpoint {

namespace {

// A code of a Choice row: an unknown one is replaced, in the text too, so the replacement is saved.
std::int32_t readChoice(char& code, const SettingRow& row) {
    const auto count = static_cast<int>(row.values.size());
    // With eight values, '1' to '8' are known. The zero character of a missing code lies below '1'
    // and is replaced as well.
    if (code < '1' || code >= '1' + count) {
        // The replacement must itself be a known code, because the next step uses it as an index:
        // '4' gives index 3.
        code = row.replacement;
    }
    return row.values[static_cast<std::size_t>(code - '1')];
}

char writeChoice(std::int32_t value, const SettingRow& row) {
    for (std::size_t k = 0; k < row.values.size(); ++k) {
        if (row.values[k] == value) {
            return static_cast<char>('1' + k);
        }
    }
    // A value that is not in the list is saved as the replacement code, so the next load gives the
    // replacement's value.
    return row.replacement;
}

}  // namespace

SettingsText defaultSettingsText() { return settingsTextFromContents(kDefaultSettingsText); }

SettingsText settingsTextFromContents(std::string_view contents) {
    SettingsText text{};
    // Without a line feed, find gives npos, which min turns into the size.
    std::size_t lineEnd = std::min(contents.find('\n'), contents.size());
    // A CR is dropped only when a line feed follows it: "10\r\n" has its line feed at 3, and
    // lineEnd becomes 2.
    if (lineEnd > 0 && contents[lineEnd - 1] == '\r' && lineEnd < contents.size()) {
        --lineEnd;  // the CR of a CR LF line end
    }
    const std::size_t length = std::min(lineEnd, kSettingsLength);
    std::memcpy(text.data(), contents.data(), length);
    return text;
}

void applySettings(ProgramState& state) {
    auto& text = state.settingsText;
    for (const SettingRow& row : settingsTable()) {
        char& code = text[row.position];
        std::int32_t value = 0;
        switch (row.code) {
            case SettingCode::Choice: value = readChoice(code, row); break;
            case SettingCode::Binary:
            case SettingCode::OnOff: value = code == '0' ? 0 : 1; break;
            // A missing code is a zero character: on for OnOff above, but off here.
            case SettingCode::OnlyOneIsOn: value = code == '1' ? 1 : 0; break;
            case SettingCode::Scale: value = code == '2' ? 2 : 1; break;
            case SettingCode::AlwaysOff: value = 0; break;
        }
        setSettingValue(state, row, value);
    }
}

std::string_view storeSettingsIntoText(ProgramState& state) {
    auto& text = state.settingsText;
    for (const SettingRow& row : settingsTable()) {
        const std::int32_t value = settingValue(state, row);
        char code = '0';
        switch (row.code) {
            case SettingCode::Choice: code = writeChoice(value, row); break;
            case SettingCode::Binary:
            case SettingCode::OnOff:
            case SettingCode::OnlyOneIsOn: code = value != 0 ? '1' : '0'; break;
            case SettingCode::Scale: code = value == 1 ? '1' : '2'; break;
            case SettingCode::AlwaysOff: code = '0'; break;
        }
        text[row.position] = code;
    }
    // The terminator stands after the last code, so the text needs room for one character more
    // than kSettingsLength. The returned view leaves it out and points into state.settingsText, so
    // later changes to that text show through it.
    text[kSettingsLength] = '\0';
    return {text.data(), kSettingsLength};
}

}  // namespace stillpoint
