/*
 * Translates between the settings text, one character code per position, and the typed fields of
 * ProgramState. settingsTextFromContents() cuts the first line out of a file's contents,
 * applySettings() decodes state.settingsText into the fields, and storeSettingsIntoText() encodes
 * them back into the same buffer. Both directions share the tables below, so a position or code
 * changed there changes reading and writing together.
 */
#include "settings_text.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace stillpoint {

namespace {

// A setting chosen from a list by the codes "1", "2", ...; an unknown code is replaced.
struct ChoiceTable {
    // values[0] belongs to code '1', so an entry's place is its stored form: inserting or
    // reordering entries changes what existing texts mean.
    const std::int32_t* values;
    int count;
    // A code, not a value: '4' for kThresholds stands for 60.
    char replacement;
};

constexpr std::int32_t kThresholds[] = {40, 50, 55, 60, 70, 80, 90, 100};
constexpr std::int32_t kTimerSeconds[] = {60, 120, 180, 300, 600, 900, 1200, 1800, 3600};
constexpr std::int32_t kStopWindows[] = {20, 30, 60, 120};
constexpr std::int32_t kStopLevels[] = {45, 50, 55, 60, 65, 70, 75, 80};

constexpr ChoiceTable kThresholdChoice{kThresholds, 8, '4'};
// The count must match its array. Nine entries use the codes up to '9', the last one that is a
// digit.
constexpr ChoiceTable kTimerChoice{kTimerSeconds, 9, '4'};
constexpr ChoiceTable kStopWindowChoice{kStopWindows, 4, '3'};
constexpr ChoiceTable kStopLevelChoice{kStopLevels, 8, '2'};

std::int32_t readChoice(char& code, const ChoiceTable& table) {
    // The code refers into the settings text, so a replacement corrects the text as well. With
    // kStopWindowChoice, '5' is outside '1' to '4', becomes '3' and reads as 60.
    if (code < '1' || code >= '1' + table.count) {
        code = table.replacement;
    }
    return table.values[code - '1'];
}

char writeChoice(std::int32_t value, const ChoiceTable& table) {
    for (int k = 0; k < table.count; ++k) {
        if (table.values[k] == value) {
            return static_cast<char>('1' + k);
        }
    }
    // A value outside the list does not survive a round trip: a stop level of 52 is stored as '2'
    // and reads back as 50.
    return table.replacement;
}

// "0" is off; any other code, a missing one (NUL) included, is on.
bool readOnOff(char code) { return code != '0'; }
char writeOnOff(bool on) { return on ? '1' : '0'; }

struct OnOffPosition {
    std::size_t position;
    std::atomic<bool> ProgramState::*field;
};

constexpr OnOffPosition kOnOffPositions[] = {
    {3, &ProgramState::window100s},     {4, &ProgramState::connectSoundOn},
    {5, &ProgramState::showSinking},    {6, &ProgramState::chartBinAverage},
    {15, &ProgramState::timerOn},       {19, &ProgramState::stopRuleOn},
    {20, &ProgramState::showDistraction}, {22, &ProgramState::showLevel},
    {23, &ProgramState::skipFirst30},   {25, &ProgramState::thresholdSoundOn},
    {26, &ProgramState::spareOptionA},  {27, &ProgramState::spareOptionB},
    {28, &ProgramState::peakSoundOn},
};

constexpr std::size_t kFirstBandPosition = 7;  // positions 7-14: the band curves, Delta to Gamma2

}  // namespace

SettingsText defaultSettingsText() { return settingsTextFromContents(kDefaultSettingsText); }

SettingsText settingsTextFromContents(std::string_view contents) {
    // Starts as all NUL, so positions beyond a short line hold NUL and are decoded as missing
    // codes.
    SettingsText text{};
    // Without a newline find() returns npos, and min() turns that into the full length.
    std::size_t lineEnd = std::min(contents.find('\n'), contents.size());
    // A CR is dropped only when an LF follows it; contents that end in a lone CR keep it.
    if (lineEnd > 0 && contents[lineEnd - 1] == '\r' && lineEnd < contents.size()) {
        --lineEnd;  // the CR of a CR LF line end
    }
    const std::size_t length = std::min(lineEnd, kSettingsLength);
    std::memcpy(text.data(), contents.data(), length);
    return text;
}

void applySettings(ProgramState& state) {
    auto& text = state.settingsText;
    state.threshold = readChoice(text[0], kThresholdChoice);
    state.soundWhenBelow = text[1] == '0' ? 0 : 1;
    state.soundIsNoise = text[2] == '0' ? 0 : 1;
    for (std::size_t position = 3; position <= 28; ++position) {
        // Position 7 goes to showBand[0]. The lower bound is tested first because the subtraction
        // is unsigned and would wrap below it.
        if (position >= kFirstBandPosition && position < kFirstBandPosition + kBandCount) {
            state.showBand[position - kFirstBandPosition] = readOnOff(text[position]);
        }
        for (const OnOffPosition& onOff : kOnOffPositions) {
            if (onOff.position == position) {
                state.*onOff.field = readOnOff(text[position]);
            }
        }
        switch (position) {
            case 16: state.timerSeconds = readChoice(text[16], kTimerChoice); break;
            case 17: state.stopWindowSeconds = readChoice(text[17], kStopWindowChoice); break;
            case 18: state.stopLevel = readChoice(text[18], kStopLevelChoice); break;
            // Off whatever the text says; storing writes '0' here to match.
            case 21: state.spareOptionC = false; break;
            case 24: state.levelScale = text[24] == '2' ? 2 : 1; break;
            default: break;
        }
    }
    // Unlike readOnOff(), only '1' switches this on, so a text that ends before position 29 leaves
    // it off.
    state.averaging1s = text[29] == '1';
}

std::string_view storeSettingsIntoText(ProgramState& state) {
    auto& text = state.settingsText;
    text[0] = writeChoice(state.threshold, kThresholdChoice);
    text[1] = state.soundWhenBelow == 0 ? '0' : '1';
    text[2] = state.soundIsNoise == 0 ? '0' : '1';
    for (const OnOffPosition& onOff : kOnOffPositions) {
        text[onOff.position] = writeOnOff(state.*onOff.field);
    }
    for (std::size_t b = 0; b < kBandCount; ++b) {
        text[kFirstBandPosition + b] = writeOnOff(state.showBand[b]);
    }
    text[16] = writeChoice(state.timerSeconds, kTimerChoice);
    text[17] = writeChoice(state.stopWindowSeconds, kStopWindowChoice);
    text[18] = writeChoice(state.stopLevel, kStopLevelChoice);
    text[21] = '0';
    text[24] = state.levelScale == 1 ? '1' : '2';
    text[29] = writeOnOff(state.averaging1s);
    // The terminator lies just past the returned view, which points into state.settingsText and
    // therefore changes with it.
    text[kSettingsLength] = '\0';
    return {text.data(), kSettingsLength};
}

}  // namespace stillpoint
