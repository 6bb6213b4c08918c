/*
 * Builds one flat list of control descriptions and keeps it for the life of the program. Most
 * entries are written out with fixed coordinates; the rhythm rows are computed from a smaller row
 * list, and the averaging controls are appended last. controlTable() runs the build on its first
 * call and then hands out the same vector. radioGroupName() is independent of the list and maps a
 * group value to a fixed text. The order of the entries matters, because the window creates its
 * controls in that order.
 */
#include "control_table.h"

#include "control_ids.h"

namespace stillpoint {
namespace {

using K = ControlKind;
using G = RadioGroup;

std::vector<ControlDef> buildTable() {
    // Coordinates are those of the client area, not of the enclosing group box: the "40" button at
    // 150,40 lies inside the threshold box that starts at 140,10. Moving a box therefore means
    // moving each control in it by the same amount. A box does not define a radio group either.
    // The sound box holds both SoundCondition and SoundKind, and the stop box both StopLevel and
    // StopWindow, so one button of each group can be checked at the same time; only the group
    // field separates them.
    std::vector<ControlDef> t = {
        // Push buttons; the layout places them.
        {IDC_START, K::PushButton, "Start", 10, 10, 100, 28},
        {IDC_PAUSE, K::PushButton, "Pause", 10, 10, 100, 28},
        {IDC_STOP, K::PushButton, "Stop", 10, 10, 100, 28},

        // Bottom lines and single fields.
        {IDC_TITLE, K::Text, "", 0, 0, 400, 20},
        {IDC_START_CLOCK, K::Text, "", 10, 10, 160, 18},
        {IDC_CONNECT_SOUND, K::CheckBox, "", 117, 8, 20, 20},
        {186, K::Text, "\u266C", 117, 23, 15, 15},
        {IDC_PEAK_SOUND, K::CheckBox, "", 587, 134, 20, 20},
        {272, K::Text, "\u266C", 607, 134, 15, 15},
        {IDC_STATUS, K::Text, "Please wear and turn on headset before pressing 'Start'", 0, 0, 400, 20},
        {IDC_ADVICE, K::Text, "", 10, 0, 0, 20},
        {IDC_SCALE_200, K::CheckBox, "200", 587, 154, 45, 20},
        {IDC_INTERFERENCE, K::Text, "", 10, 187, 115, 18, G::None, false, true},

        // Meditation level threshold.
        {125, K::GroupBox, "Meditation level threshold:", 140, 10, 200, 104},
        {IDC_THRESHOLD_40, K::RadioButton, "40", 150, 40, 45, 28, G::Threshold},
        {IDC_THRESHOLD_50, K::RadioButton, "50", 197, 40, 45, 28, G::Threshold},
        {IDC_THRESHOLD_55, K::RadioButton, "55", 244, 40, 45, 28, G::Threshold},
        {IDC_THRESHOLD_60, K::RadioButton, "60", 291, 40, 45, 28, G::Threshold},
        {IDC_THRESHOLD_70, K::RadioButton, "70", 150, 80, 45, 28, G::Threshold},
        {IDC_THRESHOLD_80, K::RadioButton, "80", 197, 80, 45, 28, G::Threshold},
        {IDC_THRESHOLD_90, K::RadioButton, "90", 244, 80, 45, 28, G::Threshold},
        {IDC_THRESHOLD_100, K::RadioButton, "100", 291, 80, 45, 28, G::Threshold},

        // The sound output when the threshold is ...
        {273, K::GroupBox, "The sound output when the threshold is", 360, 10, 280, 104},
        {IDC_SOUND_EXCEEDED, K::RadioButton, "exceeded \u2265", 380, 40, 110, 28, G::SoundCondition},
        {IDC_SOUND_NOT_REACHED, K::RadioButton, "< not reached", 500, 40, 110, 28, G::SoundCondition},
        {IDC_SOUND_TONE, K::RadioButton, "Tone signal", 380, 80, 110, 28, G::SoundKind},
        {IDC_SOUND_NOISE, K::RadioButton, "White noise", 500, 80, 110, 28, G::SoundKind},
        {IDC_THRESHOLD_SOUND, K::CheckBox, "", 480, 65, 15, 20},

        // Statistics.
        {238, K::GroupBox, "Statistics of samadhi / shamatha meditation session:", 140, 124, 500, 136},
        {IDC_SKIP_FIRST_30, K::CheckBox, "Skip first 30 seconds", 150, 154, 160, 20},
        {117, K::Text, "Session time: ", 150, 181, 100, 18},
        {IDC_SESSION_TIME, K::Text, "", 247, 181, 52, 18},
        {138, K::Text, "Meditation level: ", 343, 181, 120, 18},
        {IDC_LEVEL, K::Text, "", 455, 181, 52, 18},
        {121, K::Text, "\u226590 time: ", 529, 181, 110, 18},
        {IDC_ABOVE90_TIME, K::Text, "", 597, 181, 36, 18},
        {119, K::Text, "Meditation time: ", 150, 209, 120, 18},
        {IDC_MEDITATION_TIME, K::Text, "", 260, 209, 52, 18},
        {140, K::Text, "Average: ", 343, 209, 70, 18},
        {IDC_AVERAGE, K::Text, "", 403, 209, 52, 18},
        {123, K::Text, "\u226560 max solid time: ", 462, 209, 135, 18},
        {IDC_MAX_SOLID60, K::Text, "", 597, 209, 36, 18},
        {236, K::Text, "MST \u226550: ", 150, 237, 65, 18},
        {IDC_MST50, K::Text, "", 217, 237, 50, 18},
        {228, K::Text, "\u226570: ", 275, 237, 31, 18},
        {IDC_MST70, K::Text, "", 309, 237, 50, 18},
        {230, K::Text, "\u226580: ", 373, 237, 31, 18},
        {IDC_MST80, K::Text, "", 407, 237, 50, 18},
        {232, K::Text, "\u226590: ", 470, 237, 31, 18},
        {IDC_MST90, K::Text, "", 504, 237, 50, 18},
        {234, K::Text, "100: ", 565, 237, 30, 18},
        {IDC_MST100, K::Text, "", 598, 237, 36, 18},

        // Timer.
        {198, K::GroupBox, "Timer:", 660, 10, 65, 250},
        {IDC_TIMER_ON, K::CheckBox, "", 705, 29, 15, 20},
        {227, K::Text, "minutes", 665, 230, 55, 18},
        {IDC_TIMER_1, K::RadioButton, "1", 670, 32, 30, 15, G::Timer},
        {IDC_TIMER_2, K::RadioButton, "2", 670, 54, 30, 15, G::Timer},
        {IDC_TIMER_3, K::RadioButton, "3", 670, 76, 30, 15, G::Timer},
        {IDC_TIMER_5, K::RadioButton, "5", 670, 98, 30, 15, G::Timer},
        {IDC_TIMER_10, K::RadioButton, "10", 670, 120, 40, 15, G::Timer},
        {IDC_TIMER_15, K::RadioButton, "15", 670, 142, 40, 15, G::Timer},
        {IDC_TIMER_20, K::RadioButton, "20", 670, 164, 40, 15, G::Timer},
        {IDC_TIMER_30, K::RadioButton, "30", 670, 186, 40, 15, G::Timer},
        {IDC_TIMER_60, K::RadioButton, "60", 670, 208, 40, 15, G::Timer},

        // Stop session when ...
        {IDC_STOP_RULE_ON, K::CheckBox, "", 905, 29, 15, 20},
        {208, K::GroupBox, "Stop session when ", 745, 10, 198, 250},
        {209, K::Text, "average meditation", 755, 30, 135, 18},
        {210, K::Text, "level is below", 755, 50, 135, 18},
        {IDC_STOP_LEVEL_45, K::RadioButton, "45", 755, 80, 40, 15, G::StopLevel},
        {IDC_STOP_LEVEL_50, K::RadioButton, "50", 800, 80, 40, 15, G::StopLevel},
        {IDC_STOP_LEVEL_55, K::RadioButton, "55", 845, 80, 40, 15, G::StopLevel},
        {IDC_STOP_LEVEL_60, K::RadioButton, "60", 890, 80, 40, 15, G::StopLevel},
        {IDC_STOP_LEVEL_65, K::RadioButton, "65", 755, 110, 40, 15, G::StopLevel},
        {IDC_STOP_LEVEL_70, K::RadioButton, "70", 800, 110, 40, 15, G::StopLevel},
        {IDC_STOP_LEVEL_75, K::RadioButton, "75", 845, 110, 40, 15, G::StopLevel},
        {IDC_STOP_LEVEL_80, K::RadioButton, "80", 890, 110, 40, 15, G::StopLevel},
        {211, K::Text, "in last", 820, 135, 90, 18},
        {IDC_STOP_WINDOW_20, K::RadioButton, "20", 755, 163, 40, 15, G::StopWindow},
        {IDC_STOP_WINDOW_30, K::RadioButton, "30", 800, 163, 40, 15, G::StopWindow},
        {IDC_STOP_WINDOW_60, K::RadioButton, "60", 845, 163, 40, 15, G::StopWindow},
        {IDC_STOP_WINDOW_120, K::RadioButton, "120", 890, 163, 45, 15, G::StopWindow},
        {212, K::Text, "seconds.", 815, 185, 90, 18},
        {258, K::Text, "The first 20 seconds of the", 755, 210, 185, 18},
        {259, K::Text, "session are not counted.", 755, 230, 185, 18},

        // Rhythm table head.
        {IDC_CHART_BIN_AVERAGE, K::CheckBox, "", 968, 10, 15, 20},
        {174, K::Text, "Average rhythms values:", 988, 10, 170, 18},
        {177, K::Text, "Max:", 1183, 10, 35, 18},
    };

    // One line of the rhythm table, expanded below into a check box, a caption, an optional ratio
    // field, a mean field and a maximum field. Apart from captionWidth the members are control
    // numbers and the caption text; the x positions are the same for all rows and stand in the
    // loop.
    struct Row {
        int box;
        int caption;
        const char* text;
        int captionWidth;
        // A zero makes the loop leave out the ratio field, so the row gets four controls instead
        // of five.
        int ratio;  // 0: none
        int mean;
        int max;
    };
    // The order here sets both the place of a row on the screen and its place in the control list.
    // It is not the order of ChartSeries, which begins with Distraction while this list begins
    // with Delta, so a row's index cannot serve as a series index.
    const Row rows[] = {
        {IDC_SHOW_DELTA, 170, "Delta: ", 70, IDC_DELTA_RATIO, IDC_DELTA_POWER, IDC_DELTA_MAX},
        {IDC_SHOW_THETA, 166, "Theta: ", 70, IDC_THETA_RATIO, IDC_THETA_POWER, IDC_THETA_MAX},
        {IDC_SHOW_ALPHA1, 158, "Alpha1: ", 70, IDC_ALPHA1_RATIO, IDC_ALPHA1_POWER, IDC_ALPHA1_MAX},
        {IDC_SHOW_ALPHA2, 162, "Alpha2: ", 70, IDC_ALPHA2_RATIO, IDC_ALPHA2_POWER, IDC_ALPHA2_MAX},
        {IDC_SHOW_BETA1, 150, "Beta1: ", 70, IDC_BETA1_RATIO, IDC_BETA1_POWER, IDC_BETA1_MAX},
        {IDC_SHOW_BETA2, 154, "Beta2: ", 70, IDC_BETA2_RATIO, IDC_BETA2_POWER, IDC_BETA2_MAX},
        {IDC_SHOW_GAMMA1, 142, "Gamma1: ", 70, IDC_GAMMA1_RATIO, IDC_GAMMA1_POWER, IDC_GAMMA1_MAX},
        {IDC_SHOW_GAMMA2, 146, "Gamma2: ", 70, IDC_GAMMA2_RATIO, IDC_GAMMA2_POWER, IDC_GAMMA2_MAX},
        {IDC_SHOW_DISTRACTION, 223, "Distractions: ", 80, 0, IDC_DISTRACTION_MEAN, IDC_DISTRACTION_MAX},
        {IDC_SHOW_SINKING, 248, "Sinking: ", 75, 0, IDC_SINKING_MEAN, IDC_SINKING_MAX},
        {IDC_SHOW_LEVEL, 243, "Shamatha: ", 70, 0, IDC_LEVEL_MEAN, IDC_LEVEL_MAX},
    };
    int k = 0;
    for (const Row& r : rows) {
        // Rows are 20 pixels apart: Delta, with k = 0, gets y = 32, and Shamatha, with k = 10,
        // gets y = 232. A row added at the end would start at 252.
        const int y = 32 + 20 * k++;
        t.push_back({r.box, K::CheckBox, "", 968, y, 15, 20});
        // A caption starts at 988, so a width of 70 ends at 1058, exactly where the ratio field
        // begins. The wider captions, 80 for Distractions and 75 for Sinking, fit only because
        // those rows have no ratio field.
        t.push_back({r.caption, K::Text, r.text, 988, y, r.captionWidth, 18});
        if (r.ratio != 0) t.push_back({r.ratio, K::Text, "", 1058, y, 32, 18});
        // The group has to be written out as G::None because the initialiser is positional and
        // rightAligned comes after it. The mean column covers 1093 to 1153 and the maximum column
        // 1163 to 1223, which leaves a gap of 10 pixels between the numbers.
        t.push_back({r.mean, K::Text, "", 1093, y, 60, 18, G::None, true});
        t.push_back({r.max, K::Text, "", 1163, y, 60, 18, G::None, true});
    }

    // Averaging and the chart window.
    t.push_back({276, K::GroupBox, "Averaging:", 1240, 190, 95, 47});
    // Both buttons lie within the frame pushed before them: the frame ends at x = 1240 + 95 = 1335
    // and the "4 s" button at 1291 + 42 = 1333. Sharing G::Averaging makes them exclude each
    // other.
    t.push_back({IDC_AVERAGING_1S, K::RadioButton, "1 s", 1247, 212, 42, 20, G::Averaging});
    t.push_back({IDC_AVERAGING_4S, K::RadioButton, "4 s", 1291, 212, 42, 20, G::Averaging});
    // Placed below the averaging frame, which ends at y = 237. As a check box without a group it
    // is switched independently of the two averaging buttons.
    t.push_back({IDC_WINDOW_100S, K::CheckBox, "100 s", 1263, 250, 65, 20});
    return t;
}

}  // namespace

// The list is built once, on the first call, and C++ guarantees that this initialisation is safe
// even if two threads call at once. The reference stays valid until the program's static objects
// are destroyed, so callers may keep pointers to entries.
const std::vector<ControlDef>& controlTable() {
    static const std::vector<ControlDef> table = buildTable();
    return table;
}

// The result is a string literal that the caller must not free. The switch has no default, so a
// compiler that checks enum switches can point out a group added without a name; None, or a value
// outside the enum, ends at the empty string and never at a null pointer.
const char* radioGroupName(RadioGroup group) {
    switch (group) {
        case G::Threshold: return "Meditation level threshold";
        case G::SoundCondition: return "The sound output when the threshold is";
        case G::SoundKind: return "Sound of the threshold";
        case G::Averaging: return "Averaging";
        case G::Timer: return "Timer minutes";
        case G::StopLevel: return "Stop session when average meditation level is below";
        case G::StopWindow: return "Stop session when below in last seconds";
        case G::None: break;
    }
    return "";
}

}  // namespace stillpoint
