// The journal file: one SQLite database (normally "journal.sqlite3" beside "eeg.cfg") holding every
// session, its counted seconds, its raw EEG samples and its events.
//
// Layout (schema version 3, kept in PRAGMA user_version; PRAGMA application_id marks the file as a
// Stillpoint journal):
//   sessions     one row per session: start (UTC milliseconds and the local offset), settings text,
//                counted seconds, how it ended (NULL while open), the end values and the texts. Ids
//                are never given out twice, and a row whose session is open cannot be deleted.
//   session_bands  per session and band: mean relative amplitude, mean and maximum power
//   seconds      per session and counted second: levels, distraction, sinking, poor signal, eight
//                band powers and relative amplitudes, and the raw-sample offset
//   raw_samples  per session and second of raw signal: a blob of up to 512 little-endian int16
//   events       per session: pauses, resumptions, signal losses, with time and offsets
// Older files are brought up to date when opened for writing or reading (the migrations are steps
// in code, each in its own transaction); a newer file is never changed. The writer runs the file in
// WAL mode with full sync, so a committed transaction survives a power cut.
//
// Nothing here throws. Every call that can fail takes an Error as its last argument and answers
// false or an empty optional when it failed; `error` then names the problem and the cause in one
// line. Opening a file never deletes, truncates or rewrites it: a file that is not a journal, is
// damaged or comes from a newer program is reported and left as it is.
//
// Threads: one JournalStore is one SQLite connection and is used by one thread at a time. Several
// stores (the writer's, the window's, the command-line tool's) may use one file at once.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "journal_records.h"

struct sqlite3;

namespace stillpoint::journal {

inline constexpr char kJournalFileName[] = "journal.sqlite3";
inline constexpr int kSchemaVersion = 3;
inline constexpr std::int32_t kApplicationId = 0x53504A4E;  // "SPJN"

// Why the journal cannot be used.
enum class Problem {
    None = 0,
    Missing,          // there is no journal file (reading only)
    CannotOpen,       // the file or its folder cannot be opened
    ReadOnly,         // the file or its folder cannot be written
    Damaged,          // not a database, or a damaged one
    Foreign,          // a database of another program
    Newer,            // written by a newer version of Stillpoint
    DiskFull,         // the disk (or the allowed size) is full
    WriteFailed,      // another failure while writing
    ReadFailed,       // another failure while reading
    NoSuchSession,    // no session with that id
    NothingToExport,  // the session has no data of the kind asked for
    ExportFailed,     // the export file cannot be written
    SessionOpen,      // the session is still being written
    TargetExists,     // the export's file exists and replacing it was not asked for
    BadTarget,        // the export's file is the journal, a folder, a device ...
    InUse             // another Stillpoint writes this journal
};

struct Error {
    Problem problem = Problem::None;
    std::string message;  // one short line for people, naming the cause
    explicit operator bool() const { return problem != Problem::None; }
};

// A short phrase for a problem: "the file is damaged", "the disk is full" ...
std::string problemText(Problem problem);

class Store {
public:
    enum class Mode {
        Write,  // create the file when missing, bring an older one up to date, WAL mode
        Read,   // never create (an empty file reads as no journal); bring an older journal up to date
                // when the file can be written
    };

    struct Options {
        // Largest number of database pages SQLite may use (0: no limit). Reaching it fails a write
        // exactly like a full disk; tests use it to fill the "disk".
        std::int64_t maxPageCount = 0;
        // How long a statement waits for another connection's lock.
        int busyTimeoutMs = 5000;
    };

    // Opens the journal; on failure answers nullptr and fills `error`.
    static std::unique_ptr<Store> open(const std::filesystem::path& file, Mode mode, Error& error);
    static std::unique_ptr<Store> open(const std::filesystem::path& file, Mode mode, const Options& options,
                                       Error& error);
    ~Store();
    Store(const Store&) = delete;
    Store& operator=(const Store&) = delete;

    const std::filesystem::path& file() const { return file_; }

    // ---- Writing (the journal writer's thread) ----
    bool begin(Error& error);
    bool commit(Error& error);
    void rollback();

    // Closes every session left open as "interrupted" with the seconds it has. Answers how many.
    std::optional<int> closeOpenSessions(Error& error);
    // A new open session; answers its id.
    std::optional<std::int64_t> insertSession(const SessionStart& start, Error& error);
    bool insertSecond(std::int64_t session, std::int32_t second, std::int64_t rawOffset, const SecondValues& values,
                      Error& error);
    // The updates of a session's row (addSeconds, finishSession, interruptSession) answer
    // NoSuchSession when the row is no longer there.
    // Adds `count` to the session's counted seconds.
    bool addSeconds(std::int64_t session, std::int32_t count, Error& error);
    // One blob of raw samples; block b holds the samples b*512 ... b*512+count-1 of the session.
    bool insertRawBlock(std::int64_t session, std::int64_t block, const std::int16_t* samples, std::size_t count,
                        Error& error);
    bool insertEvent(std::int64_t session, const StoredEvent& event, Error& error);
    // Sets the end values and how the session ended; the counted seconds stay as written.
    bool finishSession(std::int64_t session, const SessionEnd& end, std::int64_t endedUtcMs, Error& error);
    // Closes one session as interrupted (no end values).
    bool interruptSession(std::int64_t session, std::int64_t endedUtcMs, Error& error);

    // ---- Reading ----
    // Every session, newest first.
    std::optional<std::vector<SessionSummary>> listSessions(Error& error);
    std::optional<SessionRecord> session(std::int64_t id, Error& error);
    std::optional<std::vector<StoredSecond>> seconds(std::int64_t id, Error& error);
    // The session's raw samples in order.
    std::optional<std::vector<std::int16_t>> rawSamples(std::int64_t id, Error& error);
    std::optional<std::vector<StoredEvent>> events(std::int64_t id, Error& error);
    // Days with practice among the last `days` local days up to the local date of `nowUtcMs`
    // (taken with the local offset `nowOffsetSeconds`), oldest first.
    std::optional<std::vector<DayStats>> dailyStats(int days, std::int64_t nowUtcMs, std::int32_t nowOffsetSeconds,
                                                    Error& error);

    // Deletes a session with its seconds, samples and events. NoSuchSession when there is none,
    // SessionOpen when it is still being written (its row has no end yet).
    bool deleteSession(std::int64_t id, Error& error);

    // The raw connection, for tests that inspect the file.
    sqlite3* connection() const { return db_; }

private:
    struct Statements;
    Store(std::filesystem::path file, sqlite3* db);
    bool changedSession(std::int64_t session, Error& error);

    std::filesystem::path file_;
    sqlite3* db_ = nullptr;
    std::unique_ptr<Statements> statements_;
};

// Renames a journal that cannot be used aside, so a new one can begin: "journal.sqlite3" becomes
// "journal.sqlite3.damaged-YYYYMMDD-HHMMSS" (local time; "-2", "-3" ... added when that name is
// taken), together with its "-wal" and "-shm" files. Nothing is deleted. Answers the new name of
// the journal file, or an empty path on failure (error filled). A missing file is not an error:
// the answer is then empty and `error` stays empty.
std::filesystem::path setJournalAside(const std::filesystem::path& file, Error& error);

// The local clock's offset from UTC at a moment, in seconds.
std::int32_t localUtcOffsetSeconds(std::int64_t utcMs);
std::int64_t nowUtcMs();

}  // namespace stillpoint::journal
