/*
 * Answers one command on a practice journal: list the sessions, show one, export one, or sum up
 * recent days. runJournalCli first has parse sort the arguments, then has prepare check them and
 * pack the work into a function; only after that is the journal opened and the function run on it.
 * A bad command line therefore ends with the usage before the journal is opened. Each step that
 * fails on the store or an export puts its message on `err` through `unreadable`, whose result
 * becomes the exit status.
 */
#include "journal_cli.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <functional>
#include <optional>

#include "journal_export.h"
#include "journal_format.h"
#include "journal_statistics.h"
#include "journal_store.h"

namespace stillpoint::journal {

namespace {

constexpr const char* kProgram = "stillpoint-journal";

struct CommandLine {
    std::string journal = kJournalFileName;
    std::string command;
    std::vector<std::string> words;  // the command's own arguments, options included
};

// Accepts text only if all of it is a number from 1 to `max`. from_chars leaves `ptr` at the first
// unread character, so "12a" is refused, as are "+5", " 5" and a number too large for 64 bits.
std::optional<std::int64_t> positiveNumber(const std::string& text, std::int64_t max) {
    std::int64_t value = 0;
    const char* end = text.data() + text.size();
    const auto result = std::from_chars(text.data(), end, value);
    if (text.empty() || result.ec != std::errc() || result.ptr != end || value < 1 || value > max) {
        return std::nullopt;
    }
    return value;
}

// A missing value becomes empty text, which leaves an empty CSV cell or a blank table column
// instead of a misleading 0.
std::string optionalNumber(const std::optional<std::int32_t>& value) {
    return value ? std::to_string(*value) : std::string();
}

// Returns the exit status so that a caller can report and leave in one statement. Failed exports
// use it too.
int unreadable(std::ostream& err, const std::string& message) {
    err << kProgram << ": " << message << "\n";
    return kExitUnreadable;
}

// A null result means the problem has already been printed, so the caller only has to return the
// status.
std::unique_ptr<Store> openJournal(const CommandLine& line, std::ostream& err) {
    Error error;
    auto store = Store::open(line.journal, Store::Mode::Read, error);
    if (!store) {
        // Name the file as the user gave it.
        std::string message = error.message;
        // The message is rewritten only when it begins with the bare file name: for the journal
        // "data/j.sqlite3", a message starting "j.sqlite3: " then starts "data/j.sqlite3: ". Any
        // other message is printed as it came.
        const std::string prefix = std::filesystem::path(line.journal).filename().string() + ": ";
        if (message.rfind(prefix, 0) == 0) message = line.journal + ": " + message.substr(prefix.size());
        unreadable(err, message);
    }
    return store;
}

// Text that is already wide enough is returned whole, so a long value pushes its row out of line
// but loses no digits. The test also keeps width - size from wrapping below zero.
std::string padLeft(const std::string& text, std::size_t width) {
    return text.size() >= width ? text : std::string(width - text.size(), ' ') + text;
}

std::string padRight(const std::string& text, std::size_t width) {
    return text.size() >= width ? text : text + std::string(width - text.size(), ' ');
}

// The rows keep the order in which the store returns them. A journal without sessions still prints
// the heading line and counts as success.
int list(Store& store, bool csv, std::ostream& out, std::ostream& err) {
    Error error;
    const auto sessions = store.listSessions(error);
    if (!sessions) return unreadable(err, error.message);
    if (csv) {
        out << "id,started_utc,seconds,ended,mean_level100,mean_level200,meditation_seconds\n";
        for (const SessionSummary& s : *sessions) {
            // A missing value leaves its cell empty but keeps its comma, so each row has the seven
            // columns of the heading. Times here are UTC and durations plain seconds, unlike in
            // the table below.
            out << s.id << ',' << utcText(s.startedUtcMs) << ',' << s.seconds << ','
                << (s.ended ? std::string(endReasonCode(*s.ended)) : std::string()) << ','
                << optionalNumber(s.meanLevel100) << ',' << optionalNumber(s.meanLevel200) << ','
                << optionalNumber(s.meditationSeconds) << '\n';
        }
        return kExitOk;
    }
    out << padLeft("ID", 6) << "  " << padRight("Date", 10) << "  " << padRight("Start", 8) << "  "
        << padLeft("Duration", 8) << "  " << padLeft("Mean", 4) << "  " << padLeft("Meditation", 10) << "  Ended\n";
    // The start is shown with the session's own offset, not with this machine's present one. The
    // column widths repeat those of the heading above and must change together with them.
    for (const SessionSummary& s : *sessions) {
        out << padLeft(std::to_string(s.id), 6) << "  " << localDateText(s.startedUtcMs, s.utcOffsetSeconds) << "  "
            << localTimeText(s.startedUtcMs, s.utcOffsetSeconds) << "  " << padLeft(durationText(s.seconds), 8) << "  "
            << padLeft(optionalNumber(s.meanLevel100), 4) << "  "
            << padLeft(s.meditationSeconds ? durationText(*s.meditationSeconds) : std::string(), 10) << "  "
            << (s.ended ? std::string(endReasonText(*s.ended)) : std::string("(being written)")) << '\n';
    }
    return kExitOk;
}

int show(Store& store, std::int64_t id, std::ostream& out, std::ostream& err) {
    Error error;
    const auto record = store.session(id, error);
    if (!record) return unreadable(err, error.message);
    const SessionSummary& s = record->summary;
    out << "Session " << s.id << "\n";
    out << "Started: " << localDateText(s.startedUtcMs, s.utcOffsetSeconds) << ' '
        << localTimeText(s.startedUtcMs, s.utcOffsetSeconds) << " (" << offsetText(s.utcOffsetSeconds) << ")\n";
    out << "Duration: " << durationText(s.seconds) << " (" << s.seconds << " seconds)\n";
    out << "Ended: " << (s.ended ? std::string(endReasonText(*s.ended)) : std::string("(being written)")) << "\n";
    out << "Settings: " << record->settingsText << "\n";
    // Everything below reads the end values, so a session without them has to stop here. That is
    // still a success: the session itself was found and shown.
    if (!record->end) {
        out << "End values: none (the session did not end normally)\n";
        return kExitOk;
    }
    const SessionEnd& e = *record->end;
    out << "Session time: " << durationText(e.sessionClock) << " (" << e.sessionSeconds << " counted seconds)\n";
    out << "Mean level: " << e.meanLevel100 << "/100, " << e.meanLevel200 << "/200\n";
    out << "Max level: " << e.maxLevel100 << "/100, " << e.maxLevel200 << "/200\n";
    out << "Meditation time: " << durationText(e.meditationSeconds) << "\n";
    out << "\u226590 time: " << durationText(e.above90Seconds) << "\n";
    out << "\u226560 max solid time: " << durationText(e.maxSolid60) << "\n";
    out << "MST \u226550: " << durationText(e.mst50) << "  70: " << durationText(e.mst70)
        << "  80: " << durationText(e.mst80) << "  90: " << durationText(e.mst90) << "  100: " << durationText(e.mst100)
        << "\n";
    out << "Distractions: " << e.meanDistraction << "/100, max " << e.maxDistraction << "\n";
    out << "Sinking: " << e.meanSinking << "/100, max " << e.maxSinking << "\n";
    out << "Band      Ratio  Mean power   Max power\n";
    // The widths add up to the heading's columns: 8 + 7 ends at column 15 under "Ratio", and 12
    // more each end at 27 and 39 under the two powers.
    for (int b = 0; b < kBandCount; ++b) {
        const auto i = static_cast<std::size_t>(b);
        char ratio[32];
        std::snprintf(ratio, sizeof ratio, "%1.2f", static_cast<double>(e.bandMeanRatio[i]));
        out << padRight(kBandTitles[b], 8) << padLeft(ratio, 7) << padLeft(std::to_string(e.bandMeanPower[i]), 12)
            << padLeft(std::to_string(e.bandMaxPower[i]), 12) << "\n";
    }
    out << "Status: " << e.status << "\n";
    out << "Advice: " << e.advice << "\n";
    return kExitOk;
}

int stats(Store& store, int days, std::int64_t nowUtcMs, std::ostream& out, std::ostream& err) {
    Error error;
    // One offset, the one in force at `nowUtcMs`, is passed for the whole span of days.
    const auto list = store.dailyStats(days, nowUtcMs, localUtcOffsetSeconds(nowUtcMs), error);
    if (!list) return unreadable(err, error.message);
    out << padRight("Date", 10) << "  " << padLeft("Sessions", 8) << "  " << padLeft("Minutes", 8) << "  "
        << padLeft("Mean level", 10) << "\n";
    for (const DayStats& day : *list) {
        char minutes[32];
        // Dividing by 60.0 keeps the fraction: 90 seconds print as 1.5.
        std::snprintf(minutes, sizeof minutes, "%.1f", day.seconds / 60.0);
        // Starts as empty text, so a day without a mean shows a blank instead of 0.0.
        char mean[32] = "";
        if (day.meanLevel100) std::snprintf(mean, sizeof mean, "%.1f", *day.meanLevel100);
        out << day.date << "  " << padLeft(std::to_string(day.sessions), 8) << "  " << padLeft(minutes, 8) << "  "
            << padLeft(mean, 10) << "\n";
    }
    return kExitOk;
}

// Reads the journal option and the command; answers what is wrong, or an empty text.
std::string parse(const std::vector<std::string>& args, CommandLine& line) {
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Recognised before or after the command, and the last one given wins: "list --journal
        // a.db --csv" leaves the command "list" with the single word "--csv". The file name is
        // taken even if it looks like an option; ++i keeps it from being read again as a word.
        if (a == "--journal") {
            if (i + 1 >= args.size() || args[i + 1].empty()) return "--journal needs a file";
            line.journal = args[++i];
        } else if (line.command.empty()) {
            // The first argument that is not the journal option becomes the command, even one
            // starting with dashes; prepare then refuses it as unknown.
            line.command = a;
        } else {
            line.words.push_back(a);
        }
    }
    return line.command.empty() ? "no command" : "";
}

// Checks the command's arguments and makes what it will run; answers what is wrong, or an empty text.
std::string prepare(const CommandLine& line, std::ostream& out, std::ostream& err, std::int64_t nowUtcMs,
                    std::function<int(Store&)>& action) {
    const auto& w = line.words;
    if (line.command == "list") {
        if (w.size() > 1 || (w.size() == 1 && w[0] != "--csv")) return "list takes only --csv";
        const bool csv = w.size() == 1;
        // The streams are held by reference, so the action must run while they exist. The other
        // values are copied, because the locals are gone by the time it is called.
        action = [&out, &err, csv](Store& s) { return list(s, csv, out, err); };
    } else if (line.command == "show") {
        if (w.size() != 1) return "show takes one session id";
        const auto id = positiveNumber(w[0], INT64_MAX);
        if (!id) return "not a session id: " + w[0];
        action = [&out, &err, id](Store& s) { return show(s, *id, out, err); };
    } else if (line.command == "export") {
        std::vector<std::string> e = w;
        // --force may stand anywhere among the words. Once it is taken out the other three have
        // fixed places: "--force 7 --csv a.csv" becomes "7 --csv a.csv". Only the first is
        // removed, so a second one leaves four words and is refused.
        const auto force = std::find(e.begin(), e.end(), "--force");
        // Decided before the erase, which invalidates `force`.
        const Replace replace = force != e.end() ? Replace::Yes : Replace::No;
        if (force != e.end()) e.erase(force);
        if (e.size() != 3 || (e[1] != "--csv" && e[1] != "--edf") || e[2].empty()) {
            return "export takes a session id, then --csv FILE or --edf FILE, and --force to replace a file";
        }
        const auto id = positiveNumber(e[0], INT64_MAX);
        if (!id) return "not a session id: " + e[0];
        const bool csv = e[1] == "--csv";
        const std::filesystem::path file = e[2];
        action = [&err, id, csv, file, replace](Store& s) {
            Error error;
            const bool ok = csv ? exportCsv(s, *id, file, error, replace) : exportEdf(s, *id, file, error, replace);
            return ok ? kExitOk : unreadable(err, error.message);
        };
    } else if (line.command == "stats") {
        int days = 30;
        if (!w.empty()) {
            if (w.size() != 2 || w[0] != "--days") return "stats takes only --days N";
            // The upper limit also guarantees that the cast to int below loses nothing.
            const auto n = positiveNumber(w[1], 36600);
            if (!n) return "--days needs a number from 1 to 36600: " + w[1];
            days = static_cast<int>(*n);
        }
        action = [&out, &err, days, nowUtcMs](Store& s) { return stats(s, days, nowUtcMs, out, err); };
    } else {
        return "unknown command: " + line.command;
    }
    return {};
}

}  // namespace

// Printed on `out` when help is asked for and on `err` after a bad command line. The default of 30
// days is repeated here from prepare, and the journal's file name is written out, so a change to
// either must be made here as well.
std::string journalCliUsage() {
    return "Usage: stillpoint-journal [--journal FILE] COMMAND\n"
           "Commands:\n"
           "  list [--csv]            one line per session, newest first\n"
           "  show ID                 a session's end values and advice\n"
           "  export ID --csv FILE    the session's counted seconds as CSV\n"
           "  export ID --edf FILE    the session's raw EEG as EDF+\n"
           "                          (an existing FILE is replaced only with --force)\n"
           "  stats [--days N]        sessions, minutes practised and mean level per day of the last N days\n"
           "                          (30 unless given)\n"
           "The journal is journal.sqlite3 in the current folder unless --journal FILE is given.\n"
           "Exit status: 0 done, 1 the journal or session cannot be read, 2 a bad command line.\n";
}

int runJournalCli(const std::vector<std::string>& args, std::ostream& out, std::ostream& err, std::int64_t nowUtcMs) {
    // Help is looked for before anything else is checked, so "show --help" prints the usage and
    // succeeds although it has no session id.
    for (const std::string& a : args) {
        if (a == "--help" || a == "-h") {
            out << journalCliUsage();
            return kExitOk;
        }
    }
    CommandLine line;
    std::function<int(Store&)> action;
    std::string problem = parse(args, line);
    // prepare needs the command that parse found, so it is skipped when parse has already failed.
    if (problem.empty()) problem = prepare(line, out, err, nowUtcMs, action);
    if (!problem.empty()) {
        err << kProgram << ": " << problem << "\n" << journalCliUsage();
        return kExitUsage;
    }
    auto store = openJournal(line, err);
    if (!store) return kExitUnreadable;
    // The action is set by now: each branch of prepare that answers with an empty text has
    // assigned it. Calling an empty std::function would throw, so a new command must do the same.
    return action(*store);
}

}  // namespace stillpoint::journal
