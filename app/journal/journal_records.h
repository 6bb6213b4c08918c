// The records of the practice journal: what the program hands the journal while a session runs, and
// what readers (the journal window, the command-line tool, the exports) get back.
//
// Times are milliseconds since 1970-01-01 UTC; a session also keeps the local clock's offset from UTC
// at its start, so its date and start time read as the user saw them wherever the journal is read.
// Texts are UTF-8.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace stillpoint::journal {

// The eight EEG bands in the headset's order: Delta, Theta, Alpha1, Alpha2, Beta1, Beta2, Gamma1,
// Gamma2.
inline constexpr int kBandCount = 8;
// Lower-case band names, used for column names of the journal and of the CSV export.
inline constexpr std::array<const char*, kBandCount> kBandNames = {"delta", "theta", "alpha1", "alpha2",
                                                                   "beta1", "beta2", "gamma1", "gamma2"};

// The headset sends 512 raw EEG samples a second.
inline constexpr int kRawSampleRate = 512;

// How a session ended.
enum class EndReason : int {
    Stop = 0,         // the user pressed Stop
    Timer,            // the session timer ran out
    StopRule,         // the stop-session rule ended it
    EegSignalLost,    // the EEG signal was lost (poor contact)
    RadioSignalLost,  // the radio link to the headset was lost
    FullHistory,      // the history was full
    Exit,             // the program was closed during the session
    Interrupted,      // the program ended without closing the session (crash, kill, power cut)
};
inline constexpr int kEndReasonCount = 8;

// The word kept in the journal and printed by the command-line tool: "stop", "timer", "stop_rule",
// "eeg_signal_lost", "radio_signal_lost", "full_history", "exit", "interrupted".
std::string_view endReasonCode(EndReason reason);
std::optional<EndReason> endReasonFromCode(std::string_view code);
// For people: "Stop", "Timer", "Stop rule", "EEG signal lost", "Radio signal lost", "Full history",
// "Exit", "Interrupted".
std::string_view endReasonText(EndReason reason);

// Something that happened during a session.
enum class EventKind : int {
    Pause = 0,        // the user paused the session
    Resume,           // the user resumed it
    EegSignalLost,    // the EEG signal was lost
    RadioSignalLost,  // the radio link was lost
    SignalResumed,    // the signal came back after a loss
};
inline constexpr int kEventKindCount = 5;

// "pause", "resume", "eeg_signal_lost", "radio_signal_lost", "signal_resumed".
std::string_view eventKindCode(EventKind kind);
std::optional<EventKind> eventKindFromCode(std::string_view code);
// For people and EDF+ annotations: "Pause", "Resume", "EEG signal lost", "Radio signal lost",
// "Signal resumed".
std::string_view eventKindText(EventKind kind);

// The beginning of a session.
struct SessionStart {
    std::int64_t startedUtcMs = 0;
    std::int32_t utcOffsetSeconds = 0;  // local time = UTC + offset, at the start
    std::string settingsText;           // the thirty codes of the settings in force

    // A start now, with the local clock's current offset.
    static SessionStart now(std::string settingsText);
};

// One counted second of a session, as the per-second analysis left it.
struct SecondValues {
    std::int32_t sampleIndex = 0;               // index of the second in the window's histories (restarts at 1
                                                // when the first 30 seconds are skipped)
    bool hasLevel = false;                      // the band powers were usable: level, distraction and sinking
                                                // were computed; otherwise only the powers and poor signal count
    std::int32_t level100 = 0;                  // level on the 0-100 scale
    std::int32_t level200 = 0;                  // level on the 0-200 scale
    std::int32_t distraction = 0;               // 0-100
    std::int32_t sinking = 0;                   // 0-100
    std::int32_t poorSignal = 0;                // the headset's poor-signal value (0 good ... 200 no contact)
    std::array<float, kBandCount> bandPower{};  // band powers of the second
    std::array<float, kBandCount> bandRatio{};  // relative amplitudes sqrt(power / total power)
};

// The values the window showed when the session ended.
struct SessionEnd {
    EndReason reason = EndReason::Stop;
    std::int32_t sessionSeconds = 0;  // seconds counted for means, timer and assessment
    std::int32_t sessionClock = 0;    // seconds shown as "Session time"
    std::int32_t meanLevel100 = 0, meanLevel200 = 0;
    std::int32_t maxLevel100 = 0, maxLevel200 = 0;
    std::int32_t meditationSeconds = 0;  // at or above the threshold
    std::int32_t above90Seconds = 0;
    std::int32_t maxSolid60 = 0;  // longest run at or above 60
    std::int32_t mst50 = 0, mst70 = 0, mst80 = 0, mst90 = 0, mst100 = 0;
    std::int32_t meanDistraction = 0, maxDistraction = 0;
    std::int32_t meanSinking = 0, maxSinking = 0;
    std::array<float, kBandCount> bandMeanRatio{};
    std::array<std::int32_t, kBandCount> bandMeanPower{};
    std::array<std::int32_t, kBandCount> bandMaxPower{};
    std::string status;  // the verdict in the status line after the assessment (may be empty)
    std::string advice;  // the advice text as the advice line showed it (may be empty)
};

// ---- What readers get back ----

// One line of the session list.
struct SessionSummary {
    std::int64_t id = 0;
    std::int64_t startedUtcMs = 0;
    std::int32_t utcOffsetSeconds = 0;
    std::int32_t seconds = 0;        // counted seconds kept in the journal
    std::optional<EndReason> ended;  // empty while the session is still being written
    std::optional<std::int32_t> meanLevel100, meanLevel200, meditationSeconds;  // empty without end values
};

// Everything the journal keeps about a session except its seconds, samples and events.
struct SessionRecord {
    SessionSummary summary;
    std::string settingsText;
    std::optional<std::int64_t> endedUtcMs;
    std::optional<SessionEnd> end;  // the end values; empty for an interrupted or open session
};

// A counted second as kept: its place in the session and the values.
struct StoredSecond {
    std::int32_t second = 0;     // 1, 2, ... in the order the seconds came
    std::int64_t rawOffset = 0;  // raw samples of the session received before this second
    SecondValues values;
};

struct StoredEvent {
    EventKind kind = EventKind::Pause;
    std::int64_t atUtcMs = 0;
    std::int32_t afterSecond = 0;  // counted seconds kept before the event
    std::int64_t rawOffset = 0;    // raw samples received before the event
};

// One day of practice (local dates, as the sessions' own offsets give them).
struct DayStats {
    std::string date;  // "YYYY-MM-DD"
    std::int32_t sessions = 0;
    std::int32_t seconds = 0;            // counted seconds of all sessions begun that day
    std::optional<double> meanLevel100;  // mean level over the sessions with end values, weighted
                                         // by their counted seconds; empty when none has them
};

}  // namespace stillpoint::journal
