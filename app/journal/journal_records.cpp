/*
 * Translates end reasons and event kinds to and from their codes and display texts, and stamps the
 * start of a session. Two tables hold the names; entry() goes from enum value to names, and
 * fromCode() goes back from a code.
 */
#include "journal_records.h"

#include <ctime>

#include "journal_store.h"

namespace stillpoint::journal {

namespace {

struct Names {
    std::string_view code;
    std::string_view text;
};

// The position in the table is the enum's numeric value, so the rows must keep the order of
// EndReason.
constexpr std::array<Names, kEndReasonCount> kEndReasons = {{
    {"stop", "Stop"},
    {"timer", "Timer"},
    {"stop_rule", "Stop rule"},
    {"eeg_signal_lost", "EEG signal lost"},
    {"radio_signal_lost", "Radio signal lost"},
    {"full_history", "Full history"},
    {"exit", "Exit"},
    {"interrupted", "Interrupted"},
}};

// Indexed by EventKind in the same way.
constexpr std::array<Names, kEventKindCount> kEventKinds = {{
    {"pause", "Pause"},
    {"resume", "Resume"},
    {"eeg_signal_lost", "EEG signal lost"},
    {"radio_signal_lost", "Radio signal lost"},
    {"signal_resumed", "Signal resumed"},
}};

// Compares codes exactly and casts the matching position to the enum: "timer" stands at 1 and
// gives EndReason(1). An unknown code gives no value.
template <typename Enum, std::size_t N>
std::optional<Enum> fromCode(const std::array<Names, N>& table, std::string_view code) {
    for (std::size_t i = 0; i < N; ++i) {
        if (table[i].code == code) return static_cast<Enum>(i);
    }
    return std::nullopt;
}

template <std::size_t N>
const Names& entry(const std::array<Names, N>& table, int i) {
    // Static, so the reference returned for a value outside the table stays valid after the call.
    static const Names unknown{"unknown", "Unknown"};
    return (i >= 0 && static_cast<std::size_t>(i) < N) ? table[static_cast<std::size_t>(i)] : unknown;
}

}  // namespace

std::string_view endReasonCode(EndReason reason) { return entry(kEndReasons, static_cast<int>(reason)).code; }
std::string_view endReasonText(EndReason reason) { return entry(kEndReasons, static_cast<int>(reason)).text; }
std::optional<EndReason> endReasonFromCode(std::string_view code) { return fromCode<EndReason>(kEndReasons, code); }

std::string_view eventKindCode(EventKind kind) { return entry(kEventKinds, static_cast<int>(kind)).code; }
std::string_view eventKindText(EventKind kind) { return entry(kEventKinds, static_cast<int>(kind)).text; }
std::optional<EventKind> eventKindFromCode(std::string_view code) { return fromCode<EventKind>(kEventKinds, code); }

SessionStart SessionStart::now(std::string settingsText) {
    SessionStart start;
    start.startedUtcMs = nowUtcMs();
    // Uses the offset that holds at the stored moment, so the two agree even around a clock
    // change.
    start.utcOffsetSeconds = localUtcOffsetSeconds(start.startedUtcMs);
    start.settingsText = std::move(settingsText);
    return start;
}

}  // namespace stillpoint::journal
