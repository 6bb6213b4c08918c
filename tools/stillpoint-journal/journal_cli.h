// stillpoint-journal: the practice journal from the command line.
//
//   stillpoint-journal [--journal FILE] list [--csv]
//   stillpoint-journal [--journal FILE] show ID
//   stillpoint-journal [--journal FILE] export ID --csv FILE [--force]
//   stillpoint-journal [--journal FILE] export ID --edf FILE [--force]
//   stillpoint-journal [--journal FILE] stats [--days N]
//
// The journal is "journal.sqlite3" in the current folder unless --journal names another file; paths
// are used as given. The tool only reads the journal (an older layout is brought up to date when the
// file can be written). An export never replaces an existing file unless --force is given, and never
// writes over the journal's own files; a failed export leaves the file it names as it was. Exit
// status: 0 done, 1 the journal or the session cannot be read or the export cannot be written (one
// line on standard error), 2 a bad command line (with the usage).
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace stillpoint::journal {

inline constexpr int kExitOk = 0;
inline constexpr int kExitUnreadable = 1;
inline constexpr int kExitUsage = 2;

// Runs the tool on its arguments (without the program name). `nowUtcMs` is the moment "the last N
// days" count back from.
int runJournalCli(const std::vector<std::string>& args, std::ostream& out, std::ostream& err, std::int64_t nowUtcMs);

std::string journalCliUsage();

}  // namespace stillpoint::journal
