// Numbers of the main window's controls and commands. The session code addresses controls by these
// numbers when it posts UI requests; the window maps each number to its widget.
#pragma once

namespace stillpoint {

enum ControlId : int {
    // push buttons (also the command numbers of Start, Pause/Resume and Stop)
    IDC_START = 109,
    IDC_PAUSE = 110,
    IDC_STOP = 111,

    // lines and single fields
    IDC_TITLE = 175,
    IDC_START_CLOCK = 178,
    IDC_CONNECT_SOUND = 185,
    IDC_PEAK_SOUND = 271,
    IDC_STATUS = 137,
    IDC_ADVICE = 270,
    IDC_SCALE_200 = 260,
    IDC_INTERFERENCE = 197,

    // threshold
    IDC_THRESHOLD_40 = 126,
    IDC_THRESHOLD_50 = 127,
    IDC_THRESHOLD_55 = 128,
    IDC_THRESHOLD_60 = 129,
    IDC_THRESHOLD_70 = 130,
    IDC_THRESHOLD_80 = 131,
    IDC_THRESHOLD_90 = 132,
    IDC_THRESHOLD_100 = 133,

    // threshold sound
    IDC_SOUND_EXCEEDED = 274,
    IDC_SOUND_NOT_REACHED = 275,
    IDC_SOUND_TONE = 135,
    IDC_SOUND_NOISE = 136,
    IDC_THRESHOLD_SOUND = 261,

    // statistics
    IDC_SKIP_FIRST_30 = 253,
    IDC_SESSION_TIME = 118,
    IDC_LEVEL = 139,
    IDC_ABOVE90_TIME = 122,
    IDC_MEDITATION_TIME = 120,
    IDC_AVERAGE = 141,
    IDC_MAX_SOLID60 = 124,
    IDC_MST50 = 237,
    IDC_MST70 = 229,
    IDC_MST80 = 231,
    IDC_MST90 = 233,
    IDC_MST100 = 235,

    // timer
    IDC_TIMER_ON = 207,
    IDC_TIMER_1 = 199,
    IDC_TIMER_2 = 200,
    IDC_TIMER_3 = 201,
    IDC_TIMER_5 = 202,
    IDC_TIMER_10 = 203,
    IDC_TIMER_15 = 204,
    IDC_TIMER_20 = 205,
    IDC_TIMER_30 = 206,
    IDC_TIMER_60 = 251,

    // stop-session rule
    IDC_STOP_RULE_ON = 221,
    IDC_STOP_LEVEL_45 = 213,
    IDC_STOP_LEVEL_50 = 214,
    IDC_STOP_LEVEL_55 = 215,
    IDC_STOP_LEVEL_60 = 216,
    IDC_STOP_LEVEL_65 = 254,
    IDC_STOP_LEVEL_70 = 255,
    IDC_STOP_LEVEL_75 = 256,
    IDC_STOP_LEVEL_80 = 257,
    IDC_STOP_WINDOW_20 = 217,
    IDC_STOP_WINDOW_30 = 218,
    IDC_STOP_WINDOW_60 = 219,
    IDC_STOP_WINDOW_120 = 220,

    // rhythm table
    IDC_CHART_BIN_AVERAGE = 196,
    IDC_SHOW_DELTA = 187,
    IDC_SHOW_THETA = 188,
    IDC_SHOW_ALPHA1 = 189,
    IDC_SHOW_ALPHA2 = 190,
    IDC_SHOW_BETA1 = 191,
    IDC_SHOW_BETA2 = 192,
    IDC_SHOW_GAMMA1 = 193,
    IDC_SHOW_GAMMA2 = 194,
    IDC_SHOW_DISTRACTION = 222,
    IDC_SHOW_SINKING = 195,
    IDC_SHOW_LEVEL = 242,
    IDC_DELTA_RATIO = 171,
    IDC_DELTA_POWER = 172,
    IDC_DELTA_MAX = 173,
    IDC_THETA_RATIO = 167,
    IDC_THETA_POWER = 168,
    IDC_THETA_MAX = 169,
    IDC_ALPHA1_RATIO = 159,
    IDC_ALPHA1_POWER = 160,
    IDC_ALPHA1_MAX = 161,
    IDC_ALPHA2_RATIO = 163,
    IDC_ALPHA2_POWER = 164,
    IDC_ALPHA2_MAX = 165,
    IDC_BETA1_RATIO = 151,
    IDC_BETA1_POWER = 152,
    IDC_BETA1_MAX = 153,
    IDC_BETA2_RATIO = 155,
    IDC_BETA2_POWER = 156,
    IDC_BETA2_MAX = 157,
    IDC_GAMMA1_RATIO = 143,
    IDC_GAMMA1_POWER = 144,
    IDC_GAMMA1_MAX = 145,
    IDC_GAMMA2_RATIO = 147,
    IDC_GAMMA2_POWER = 148,
    IDC_GAMMA2_MAX = 149,
    IDC_DISTRACTION_MEAN = 225,
    IDC_DISTRACTION_MAX = 226,
    IDC_SINKING_MEAN = 250,
    IDC_SINKING_MAX = 252,
    IDC_LEVEL_MEAN = 245,
    IDC_LEVEL_MAX = 246,

    // averaging and chart window
    IDC_AVERAGING_1S = 277,
    IDC_AVERAGING_4S = 278,
    IDC_WINDOW_100S = 176,
};

// Command numbers of the menu that are not controls.
inline constexpr int IDM_ABOUT = 104;
inline constexpr int IDM_EXIT = 105;
inline constexpr int IDM_SCREENSHOT = 183;
inline constexpr int IDM_OPEN_SCREENSHOTS = 262;
inline constexpr int IDM_JOURNAL = 301;  // "Practice journal..." in the File menu, key "j"
inline constexpr int IDM_HEADSET = 302;  // "Headset..." in "The actions", key "h"
// "User guide" in the Help menu, key F1.
inline constexpr int IDM_USER_GUIDE = 310;

}  // namespace stillpoint
