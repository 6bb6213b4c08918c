/*
 * Ties each position of the settings text to a field of the program state, a kind of code and the
 * controls that show it, and offers small functions that work from such a row. A row names its
 * storage by a member pointer or a band index; reading and writing choose the storage in the same
 * order, so callers can treat every setting as an integer. For radio buttons the position in the
 * list carries the meaning, and two opposite lookups turn a value into a button and a button into
 * a value.
 */
#include "settings_table.h"

#include <algorithm>
#include <array>

#include "control_ids.h"

namespace stillpoint {
namespace {

// In these four lists a value's index is its code minus '1' and also the index of its radio
// button: 55 is code '3' and IDC_THRESHOLD_55. Inserting or reordering values changes what already
// saved texts mean.
constexpr std::array<std::int32_t, 8> kThresholds = {40, 50, 55, 60, 70, 80, 90, 100};
// Seconds, while the buttons are named in minutes: 300 belongs to IDC_TIMER_5.
constexpr std::array<std::int32_t, 9> kTimerSeconds = {60, 120, 180, 300, 600, 900, 1200, 1800, 3600};
constexpr std::array<std::int32_t, 4> kStopWindows = {20, 30, 60, 120};
constexpr std::array<std::int32_t, 8> kStopLevels = {45, 50, 55, 60, 65, 70, 75, 80};

constexpr std::array<int, 8> kThresholdRadios = {IDC_THRESHOLD_40, IDC_THRESHOLD_50, IDC_THRESHOLD_55,
                                                 IDC_THRESHOLD_60, IDC_THRESHOLD_70, IDC_THRESHOLD_80,
                                                 IDC_THRESHOLD_90, IDC_THRESHOLD_100};
// For Binary rows the index is the stored number, so IDC_SOUND_NOT_REACHED sets soundWhenBelow to
// 1.
constexpr std::array<int, 2> kSoundConditionRadios = {IDC_SOUND_EXCEEDED, IDC_SOUND_NOT_REACHED};
constexpr std::array<int, 2> kSoundKindRadios = {IDC_SOUND_TONE, IDC_SOUND_NOISE};
constexpr std::array<int, 9> kTimerRadios = {IDC_TIMER_1,  IDC_TIMER_2,  IDC_TIMER_3,  IDC_TIMER_5, IDC_TIMER_10,
                                             IDC_TIMER_15, IDC_TIMER_20, IDC_TIMER_30, IDC_TIMER_60};
constexpr std::array<int, 4> kStopWindowRadios = {IDC_STOP_WINDOW_20, IDC_STOP_WINDOW_30, IDC_STOP_WINDOW_60,
                                                  IDC_STOP_WINDOW_120};
constexpr std::array<int, 8> kStopLevelRadios = {IDC_STOP_LEVEL_45, IDC_STOP_LEVEL_50, IDC_STOP_LEVEL_55,
                                                 IDC_STOP_LEVEL_60, IDC_STOP_LEVEL_65, IDC_STOP_LEVEL_70,
                                                 IDC_STOP_LEVEL_75, IDC_STOP_LEVEL_80};
// The order is the reverse of the Binary pairs: index 0 stands for 1.
constexpr std::array<int, 2> kAveragingRadios = {IDC_AVERAGING_1S, IDC_AVERAGING_4S};  // on ("1 s"), off

using P = ProgramState;
using C = SettingCode;

// A checkBox of 0 means that no check box shows the setting, as with spareOptionA and
// spareOptionB.
constexpr SettingRow onOff(std::size_t position, std::atomic<bool> P::*flag, int checkBox, bool chart = false) {
    return {.position = position, .code = C::OnOff, .flag = flag, .checkBox = checkBox, .redrawsChart = chart};
}
// Leaves number and flag null; the index selects the element of showBand instead.
constexpr SettingRow band(std::size_t position, int index, int checkBox) {
    return {.position = position, .code = C::OnOff, .band = index, .checkBox = checkBox, .redrawsChart = true};
}
template <std::size_t N, std::size_t M>
constexpr SettingRow choice(std::size_t position, std::atomic<std::int32_t> P::*number,
                            const std::array<std::int32_t, N>& values, char replacement,
                            const std::array<int, M>& radios) {
    // Lists of different lengths do not compile, so an index found in one is valid in the other.
    static_assert(N == M);
    return {.position = position,
            .code = C::Choice,
            .number = number,
            .values = values,
            .replacement = replacement,
            .radios = radios};
}

// The positions run from 0 to 29 without gap or repeat, so storing the settings fills all thirty
// codes. Each row sets just one of number, flag and band. The replacement codes stand for
// threshold 60 ('4'), 300 timer seconds ('4'), a stop window of 60 seconds ('3') and stop level 50
// ('2').
const SettingRow kRows[] = {
    choice(0, &P::threshold, kThresholds, '4', kThresholdRadios),
    {.position = 1, .code = C::Binary, .number = &P::soundWhenBelow, .radios = kSoundConditionRadios},
    {.position = 2, .code = C::Binary, .number = &P::soundIsNoise, .radios = kSoundKindRadios},
    onOff(3, &P::window100s, IDC_WINDOW_100S, true),
    onOff(4, &P::connectSoundOn, IDC_CONNECT_SOUND),
    onOff(5, &P::showSinking, IDC_SHOW_SINKING, true),
    onOff(6, &P::chartBinAverage, IDC_CHART_BIN_AVERAGE, true),
    band(7, 0, IDC_SHOW_DELTA),
    band(8, 1, IDC_SHOW_THETA),
    band(9, 2, IDC_SHOW_ALPHA1),
    band(10, 3, IDC_SHOW_ALPHA2),
    band(11, 4, IDC_SHOW_BETA1),
    band(12, 5, IDC_SHOW_BETA2),
    band(13, 6, IDC_SHOW_GAMMA1),
    band(14, 7, IDC_SHOW_GAMMA2),
    onOff(15, &P::timerOn, IDC_TIMER_ON),
    choice(16, &P::timerSeconds, kTimerSeconds, '4', kTimerRadios),
    choice(17, &P::stopWindowSeconds, kStopWindows, '3', kStopWindowRadios),
    choice(18, &P::stopLevel, kStopLevels, '2', kStopLevelRadios),
    onOff(19, &P::stopRuleOn, IDC_STOP_RULE_ON),
    onOff(20, &P::showDistraction, IDC_SHOW_DISTRACTION, true),
    {.position = 21, .code = C::AlwaysOff, .flag = &P::spareOptionC},
    onOff(22, &P::showLevel, IDC_SHOW_LEVEL, true),
    onOff(23, &P::skipFirst30, IDC_SKIP_FIRST_30),
    {.position = 24, .code = C::Scale, .number = &P::levelScale, .checkBox = IDC_SCALE_200, .redrawsChart = true},
    onOff(25, &P::thresholdSoundOn, IDC_THRESHOLD_SOUND),
    onOff(26, &P::spareOptionA, 0),
    onOff(27, &P::spareOptionB, 0),
    onOff(28, &P::peakSoundOn, IDC_PEAK_SOUND),
    {.position = 29, .code = C::OnlyOneIsOn, .flag = &P::averaging1s, .radios = kAveragingRadios},
};

}  // namespace

std::span<const SettingRow> settingsTable() { return kRows; }

std::int32_t settingValue(const ProgramState& state, const SettingRow& row) {
    // number is tested first, then band, and flag is what remains: a row with neither of the first
    // two must have a flag, or a null member pointer is dereferenced.
    if (row.number != nullptr) {
        return (state.*row.number).load();
    }
    if (row.band >= 0) {
        return state.showBand[static_cast<std::size_t>(row.band)].load() ? 1 : 0;
    }
    return (state.*row.flag).load() ? 1 : 0;
}

// The value is not compared with the row's list, so the caller must pass one that fits. For bands
// and flags anything but 0 is on.
void setSettingValue(ProgramState& state, const SettingRow& row, std::int32_t value) {
    if (row.number != nullptr) {
        state.*row.number = value;
    } else if (row.band >= 0) {
        state.showBand[static_cast<std::size_t>(row.band)] = value != 0;
    } else {
        state.*row.flag = value != 0;
    }
}

int radioOfValue(const ProgramState& state, const SettingRow& row) {
    if (row.radios.empty()) {
        return 0;
    }
    const std::int32_t value = settingValue(state, row);
    std::size_t index = 0;
    switch (row.code) {
        case C::Choice: {
            const auto it = std::find(row.values.begin(), row.values.end(), value);
            // A value outside the list has no button, and none is picked in its place.
            if (it == row.values.end()) {
                return 0;
            }
            index = static_cast<std::size_t>(it - row.values.begin());
            break;
        }
        case C::Binary: index = value == 0 ? 0 : 1; break;
        // averaging1s on gives index 0, IDC_AVERAGING_1S; off gives IDC_AVERAGING_4S.
        case C::OnlyOneIsOn: index = value != 0 ? 0 : 1; break;
        default: return 0;
    }
    return row.radios[index];
}

std::int32_t valueOfRadio(const SettingRow& row, int radio) {
    const auto it = std::find(row.radios.begin(), row.radios.end(), radio);
    // No value in the table's lists is negative, so -1 cannot be taken for a setting.
    if (it == row.radios.end()) {
        return -1;
    }
    const auto index = static_cast<std::size_t>(it - row.radios.begin());
    switch (row.code) {
        // For example, IDC_TIMER_10 stands at index 4, which gives 600 seconds.
        case C::Choice: return row.values[index];
        case C::Binary: return static_cast<std::int32_t>(index);
        case C::OnlyOneIsOn: return index == 0 ? 1 : 0;
        default: return -1;
    }
}

// Expects a nonzero id, since 0 in a row means no check box and would match the first such row.
// The result points into the static table and stays valid for the whole run.
const SettingRow* settingOfControl(int controlId) {
    for (const SettingRow& row : kRows) {
        if (row.checkBox == controlId ||
            std::find(row.radios.begin(), row.radios.end(), controlId) != row.radios.end()) {
            return &row;
        }
    }
    return nullptr;
}

}  // namespace stillpoint
