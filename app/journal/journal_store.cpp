#include "journal_store.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <map>
#include <string_view>

#include <sqlite3.h>

namespace stillpoint::journal {

namespace {

// ---- Schema and migrations ----
//
// Step n brings a file from version n to version n + 1. A new file runs every step. Never change a
// step once released: add a new one.
constexpr std::array<const char*, kSchemaVersion> kMigrations = {
    // 0 -> 1: the first layout.
    R"sql(
CREATE TABLE sessions(
  id INTEGER PRIMARY KEY,
  started_utc_ms INTEGER NOT NULL,
  utc_offset_s INTEGER NOT NULL,
  settings TEXT NOT NULL,
  seconds INTEGER NOT NULL DEFAULT 0,
  ended TEXT,
  ended_utc_ms INTEGER,
  session_seconds INTEGER,
  session_clock INTEGER,
  mean_level100 INTEGER,
  mean_level200 INTEGER,
  max_level100 INTEGER,
  max_level200 INTEGER,
  meditation_seconds INTEGER,
  above90_seconds INTEGER,
  max_solid60 INTEGER,
  mst50 INTEGER,
  mst70 INTEGER,
  mst80 INTEGER,
  mst90 INTEGER,
  mst100 INTEGER,
  mean_distraction INTEGER,
  max_distraction INTEGER,
  mean_sinking INTEGER,
  max_sinking INTEGER,
  advice TEXT
);
CREATE TABLE session_bands(
  session_id INTEGER NOT NULL,
  band INTEGER NOT NULL,
  mean_ratio REAL NOT NULL,
  mean_power INTEGER NOT NULL,
  max_power INTEGER NOT NULL,
  PRIMARY KEY(session_id, band)
) WITHOUT ROWID;
CREATE TABLE seconds(
  session_id INTEGER NOT NULL,
  seq INTEGER NOT NULL,
  sample_index INTEGER NOT NULL,
  raw_offset INTEGER NOT NULL,
  level100 INTEGER,
  level200 INTEGER,
  distraction INTEGER,
  sinking INTEGER,
  poor_signal INTEGER NOT NULL,
  delta_power REAL, theta_power REAL, alpha1_power REAL, alpha2_power REAL,
  beta1_power REAL, beta2_power REAL, gamma1_power REAL, gamma2_power REAL,
  delta_ratio REAL, theta_ratio REAL, alpha1_ratio REAL, alpha2_ratio REAL,
  beta1_ratio REAL, beta2_ratio REAL, gamma1_ratio REAL, gamma2_ratio REAL,
  PRIMARY KEY(session_id, seq)
) WITHOUT ROWID;
CREATE TABLE raw_samples(
  id INTEGER PRIMARY KEY,
  session_id INTEGER NOT NULL,
  block INTEGER NOT NULL,
  samples BLOB NOT NULL
);
CREATE UNIQUE INDEX raw_samples_by_session ON raw_samples(session_id, block);
CREATE TABLE events(
  session_id INTEGER NOT NULL,
  seq INTEGER NOT NULL,
  kind TEXT NOT NULL,
  at_utc_ms INTEGER NOT NULL,
  after_second INTEGER NOT NULL,
  raw_offset INTEGER NOT NULL,
  PRIMARY KEY(session_id, seq)
) WITHOUT ROWID;
PRAGMA application_id = 1397770830;
)sql",
    // 1 -> 2: the assessment verdict beside the advice, and the session list by start time.
    R"sql(
ALTER TABLE sessions ADD COLUMN status TEXT;
CREATE INDEX sessions_by_start ON sessions(started_utc_ms);
)sql",
    // 2 -> 3: session ids are never given out twice (AUTOINCREMENT, which needs a new table), and
    // a session still being written cannot be deleted.
    R"sql(
CREATE TABLE sessions_v3(
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  started_utc_ms INTEGER NOT NULL,
  utc_offset_s INTEGER NOT NULL,
  settings TEXT NOT NULL,
  seconds INTEGER NOT NULL DEFAULT 0,
  ended TEXT,
  ended_utc_ms INTEGER,
  session_seconds INTEGER,
  session_clock INTEGER,
  mean_level100 INTEGER,
  mean_level200 INTEGER,
  max_level100 INTEGER,
  max_level200 INTEGER,
  meditation_seconds INTEGER,
  above90_seconds INTEGER,
  max_solid60 INTEGER,
  mst50 INTEGER,
  mst70 INTEGER,
  mst80 INTEGER,
  mst90 INTEGER,
  mst100 INTEGER,
  mean_distraction INTEGER,
  max_distraction INTEGER,
  mean_sinking INTEGER,
  max_sinking INTEGER,
  advice TEXT,
  status TEXT
);
INSERT INTO sessions_v3 SELECT * FROM sessions;
DROP TABLE sessions;
ALTER TABLE sessions_v3 RENAME TO sessions;
CREATE INDEX sessions_by_start ON sessions(started_utc_ms);
CREATE TRIGGER sessions_open_kept BEFORE DELETE ON sessions WHEN old.ended IS NULL
BEGIN
  SELECT RAISE(ABORT, 'the session is being written');
END;
)sql",
};
static_assert(kApplicationId == 1397770830, "the first migration writes the application id");

constexpr std::array<const char*, 5> kTables = {"sessions", "session_bands", "seconds", "raw_samples", "events"};

Problem problemOf(sqlite3* db, int rc, bool writing) {
    const int sysErrno = db != nullptr ? sqlite3_system_errno(db) : 0;
    if (rc == SQLITE_CONSTRAINT_TRIGGER) return Problem::SessionOpen;  // the only trigger
    switch (rc & 0xFF) {
        case SQLITE_FULL: return Problem::DiskFull;
        case SQLITE_READONLY:
        case SQLITE_PERM:
        case SQLITE_AUTH: return Problem::ReadOnly;
        case SQLITE_NOTADB:
        case SQLITE_CORRUPT: return Problem::Damaged;
        case SQLITE_CANTOPEN:
            if (sysErrno == EACCES || sysErrno == EPERM || sysErrno == EROFS) return Problem::ReadOnly;
            if (sysErrno == ENOSPC || sysErrno == EDQUOT) return Problem::DiskFull;
            return Problem::CannotOpen;
        case SQLITE_IOERR:
            if (sysErrno == ENOSPC || sysErrno == EDQUOT) return Problem::DiskFull;
            if (sysErrno == EACCES || sysErrno == EPERM || sysErrno == EROFS) return Problem::ReadOnly;
            return writing ? Problem::WriteFailed : Problem::ReadFailed;
        default: return writing ? Problem::WriteFailed : Problem::ReadFailed;
    }
}

Error makeError(const std::filesystem::path& file, Problem problem, std::string_view detail = {}) {
    Error e;
    e.problem = problem;
    e.message = file.filename().string() + ": " + problemText(problem);
    if (!detail.empty()) {
        e.message += " (";
        e.message += detail;
        e.message += ")";
    }
    return e;
}

// Whether this process may write the file (or create it) and the files beside it. Asked of the
// system, so it holds for root too (an immutable folder, a read-only mount).
bool writableHere(const std::filesystem::path& file) {
    std::filesystem::path folder = file.parent_path();
    if (folder.empty()) folder = ".";
    if (::access(folder.c_str(), W_OK) != 0) return false;
    return ::access(file.c_str(), F_OK) != 0 || ::access(file.c_str(), W_OK) == 0;
}

Error sqliteError(const std::filesystem::path& file, sqlite3* db, int rc, bool writing) {
    const char* detail = db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    Problem problem = problemOf(db, rc, writing);
    if (problem == Problem::SessionOpen) return makeError(file, problem);  // the trigger's text says the same
    // SQLite cannot open a journal whose folder refuses its log files; say why.
    if (problem == Problem::CannotOpen && !writableHere(file)) problem = Problem::ReadOnly;
    return makeError(file, problem, detail != nullptr ? detail : "");
}

// A prepared statement, reset and cleared of its bindings when the holder leaves scope.
class Bound {
public:
    explicit Bound(sqlite3_stmt* s) : s_(s) {}
    ~Bound() {
        if (s_ != nullptr) {
            sqlite3_reset(s_);
            sqlite3_clear_bindings(s_);
        }
    }
    Bound(const Bound&) = delete;
    Bound& operator=(const Bound&) = delete;
    sqlite3_stmt* get() const { return s_; }
    explicit operator bool() const { return s_ != nullptr; }

    void bind(int i, std::int64_t v) { sqlite3_bind_int64(s_, i, v); }
    void bind(int i, double v) { sqlite3_bind_double(s_, i, v); }
    void bindText(int i, std::string_view v) {
        sqlite3_bind_text(s_, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
    }
    void bindNull(int i) { sqlite3_bind_null(s_, i); }
    void bindBlob(int i, const void* data, int size) { sqlite3_bind_blob(s_, i, data, size, SQLITE_TRANSIENT); }

private:
    sqlite3_stmt* s_;
};

std::optional<std::int32_t> optionalInt(sqlite3_stmt* s, int col) {
    if (sqlite3_column_type(s, col) == SQLITE_NULL) return std::nullopt;
    const std::int64_t v = sqlite3_column_int64(s, col);
    if (v < INT32_MIN || v > INT32_MAX) return std::nullopt;
    return static_cast<std::int32_t>(v);
}

std::int32_t intColumn(sqlite3_stmt* s, int col) { return optionalInt(s, col).value_or(0); }

std::string textColumn(sqlite3_stmt* s, int col) {
    const unsigned char* text = sqlite3_column_text(s, col);
    if (text == nullptr) return {};
    return std::string(reinterpret_cast<const char*>(text), static_cast<std::size_t>(sqlite3_column_bytes(s, col)));
}

float floatColumn(sqlite3_stmt* s, int col) { return static_cast<float>(sqlite3_column_double(s, col)); }

constexpr const char* kSummaryColumns =
    "id, started_utc_ms, utc_offset_s, seconds, ended, mean_level100, mean_level200, meditation_seconds";

SessionSummary readSummary(sqlite3_stmt* s) {
    SessionSummary summary;
    summary.id = sqlite3_column_int64(s, 0);
    summary.startedUtcMs = sqlite3_column_int64(s, 1);
    summary.utcOffsetSeconds = intColumn(s, 2);
    summary.seconds = intColumn(s, 3);
    if (sqlite3_column_type(s, 4) != SQLITE_NULL) {
        // A word this program does not know reads as an interrupted session rather than an open one.
        summary.ended = endReasonFromCode(textColumn(s, 4)).value_or(EndReason::Interrupted);
    }
    summary.meanLevel100 = optionalInt(s, 5);
    summary.meanLevel200 = optionalInt(s, 6);
    summary.meditationSeconds = optionalInt(s, 7);
    return summary;
}

std::string secondsInsertSql() {
    std::string sql =
        "INSERT INTO seconds(session_id, seq, sample_index, raw_offset, level100, level200, "
        "distraction, sinking, poor_signal";
    for (const char* band : kBandNames) sql += std::string(", ") + band + "_power";
    for (const char* band : kBandNames) sql += std::string(", ") + band + "_ratio";
    sql += ") VALUES(?";
    for (int i = 1; i < 9 + 2 * kBandCount; ++i) sql += ", ?";
    sql += ")";
    return sql;
}

std::string secondsSelectSql() {
    std::string sql = "SELECT seq, sample_index, raw_offset, level100, level200, distraction, sinking, poor_signal";
    for (const char* band : kBandNames) sql += std::string(", ") + band + "_power";
    for (const char* band : kBandNames) sql += std::string(", ") + band + "_ratio";
    sql += " FROM seconds WHERE session_id = ? ORDER BY seq";
    return sql;
}

}  // namespace

std::string problemText(Problem problem) {
    switch (problem) {
        case Problem::None: return "no problem";
        case Problem::Missing: return "there is no journal file";
        case Problem::CannotOpen: return "the file cannot be opened";
        case Problem::ReadOnly: return "the file or its folder cannot be written";
        case Problem::Damaged: return "the file is damaged or not a database";
        case Problem::Foreign: return "the file is not a Stillpoint journal";
        case Problem::Newer: return "the file was written by a newer version of Stillpoint";
        case Problem::DiskFull: return "the disk is full";
        case Problem::WriteFailed: return "writing failed";
        case Problem::ReadFailed: return "reading failed";
        case Problem::NoSuchSession: return "no such session";
        case Problem::NothingToExport: return "nothing to export";
        case Problem::ExportFailed: return "the export file cannot be written";
        case Problem::SessionOpen: return "the session is still being written";
        case Problem::TargetExists: return "the file exists already";
        case Problem::BadTarget: return "not a file an export may write";
        case Problem::InUse: return "another Stillpoint is writing it";
    }
    return "unknown problem";
}

// Prepared statements, made on first use and kept for the connection's life.
struct Store::Statements {
    sqlite3* db;
    std::map<std::string, sqlite3_stmt*, std::less<>> cache;

    explicit Statements(sqlite3* d) : db(d) {}
    ~Statements() {
        for (auto& [sql, stmt] : cache) sqlite3_finalize(stmt);
    }
    // Answers null when the statement cannot be prepared (the tables are not what they should be).
    sqlite3_stmt* get(std::string_view sql, int& rc) {
        if (auto it = cache.find(sql); it != cache.end()) {
            rc = SQLITE_OK;
            return it->second;
        }
        sqlite3_stmt* stmt = nullptr;
        rc =
            sqlite3_prepare_v3(db, sql.data(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT, &stmt, nullptr);
        if (rc != SQLITE_OK) {
            sqlite3_finalize(stmt);
            return nullptr;
        }
        cache.emplace(std::string(sql), stmt);
        return stmt;
    }
};

Store::Store(std::filesystem::path file, sqlite3* db)
    : file_(std::move(file)), db_(db), statements_(std::make_unique<Statements>(db)) {}

Store::~Store() {
    statements_.reset();
    if (db_ != nullptr) sqlite3_close_v2(db_);
}

std::unique_ptr<Store> Store::open(const std::filesystem::path& file, Mode mode, Error& error) {
    return open(file, mode, Options{}, error);
}

std::unique_ptr<Store> Store::open(const std::filesystem::path& file, Mode mode, const Options& options, Error& error) {
    error = {};
    const bool writing = mode == Mode::Write;
    std::error_code ec;
    if (!writing && !std::filesystem::exists(file, ec)) {
        error = makeError(file, Problem::Missing);
        return nullptr;
    }
    if (std::filesystem::is_directory(file, ec)) {
        error = makeError(file, Problem::CannotOpen, "it is a folder");
        return nullptr;
    }

    if (writing) {
        // The journal holds EEG data: only its owner reads it (SQLite gives its -wal and -shm the
        // journal's mode).
        const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd >= 0) ::close(fd);
    }
    sqlite3* db = nullptr;
    int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX;
    if (writing) flags |= SQLITE_OPEN_CREATE;
    int rc = sqlite3_open_v2(file.c_str(), &db, flags, nullptr);
    if (rc != SQLITE_OK && !writing) {
        // A reader makes do with a file it cannot write.
        sqlite3_close_v2(db);
        db = nullptr;
        rc = sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr);
    }
    if (rc != SQLITE_OK) {
        error = sqliteError(file, db, rc, writing);
        sqlite3_close_v2(db);
        return nullptr;
    }
    std::unique_ptr<Store> store(new Store(file, db));
    sqlite3_extended_result_codes(db, 1);
    sqlite3_busy_timeout(db, options.busyTimeoutMs);

    const bool readOnly = sqlite3_db_readonly(db, "main") == 1;
    if (writing && readOnly) {
        error = makeError(file, Problem::ReadOnly);
        return nullptr;
    }

    // What is this file? Only reads until it is known to be a journal.
    auto pragmaInt = [&](const char* sql, std::int64_t& out) -> bool {
        sqlite3_stmt* s = nullptr;
        rc = sqlite3_prepare_v2(db, sql, -1, &s, nullptr);
        if (rc == SQLITE_OK) {
            rc = sqlite3_step(s);
            if (rc == SQLITE_ROW) {
                out = sqlite3_column_int64(s, 0);
                rc = SQLITE_OK;
            }
        }
        sqlite3_finalize(s);
        return rc == SQLITE_OK;
    };
    std::int64_t applicationId = 0;
    std::int64_t version = 0;
    std::int64_t objects = 0;
    if (!pragmaInt("PRAGMA application_id", applicationId) || !pragmaInt("PRAGMA user_version", version) ||
        !pragmaInt("SELECT count(*) FROM sqlite_master", objects)) {
        error = sqliteError(file, db, rc, false);
        return nullptr;
    }
    const bool empty = applicationId == 0 && version == 0 && objects == 0;
    if (empty && !writing) {
        // Only the writer makes a journal of an empty file.
        error = makeError(file, Problem::Missing, "the file is empty");
        return nullptr;
    }
    if (!empty && applicationId != kApplicationId) {
        error = makeError(file, Problem::Foreign);
        return nullptr;
    }
    if (version > kSchemaVersion) {
        error = makeError(file, Problem::Newer, "layout " + std::to_string(version));
        return nullptr;
    }
    if (!empty && version < 1) {
        error = makeError(file, Problem::Damaged, "no layout version");
        return nullptr;
    }

    if (version < kSchemaVersion) {
        if (readOnly) {
            error = makeError(file, Problem::ReadOnly, "an older layout that must be updated first");
            return nullptr;
        }
        for (std::int64_t step = version; step < kSchemaVersion; ++step) {
            const std::string sql = std::string("BEGIN IMMEDIATE;") + kMigrations[static_cast<std::size_t>(step)] +
                                    "PRAGMA user_version = " + std::to_string(step + 1) + ";COMMIT;";
            char* message = nullptr;
            rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message);
            if (rc != SQLITE_OK) {
                Error e = makeError(file, problemOf(db, rc, true), message != nullptr ? message : "");
                sqlite3_free(message);
                sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
                error = e;
                return nullptr;
            }
        }
    } else {
        // A journal of this version must have every table.
        std::int64_t tables = 0;
        std::string sql = "SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name IN (";
        for (std::size_t i = 0; i < kTables.size(); ++i) sql += std::string(i ? ", '" : "'") + kTables[i] + "'";
        sql += ")";
        if (!pragmaInt(sql.c_str(), tables)) {
            error = sqliteError(file, db, rc, false);
            return nullptr;
        }
        if (tables != static_cast<std::int64_t>(kTables.size())) {
            error = makeError(file, Problem::Damaged, "tables are missing");
            return nullptr;
        }
    }

    if (writing) {
        // WAL: readers never wait for the writer. Full sync: a commit is on the disk when it returns.
        sqlite3_stmt* s = nullptr;
        std::string journalMode;
        rc = sqlite3_prepare_v2(db, "PRAGMA journal_mode = WAL", -1, &s, nullptr);
        if (rc == SQLITE_OK && (rc = sqlite3_step(s)) == SQLITE_ROW) {
            journalMode = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
            rc = SQLITE_OK;
        }
        sqlite3_finalize(s);
        if (rc != SQLITE_OK) {
            error = sqliteError(file, db, rc, true);
            return nullptr;
        }
        if (journalMode != "wal") {
            error = makeError(file, Problem::WriteFailed, "write-ahead log not available");
            return nullptr;
        }
        rc = sqlite3_exec(db, "PRAGMA synchronous = FULL", nullptr, nullptr, nullptr);
        if (rc != SQLITE_OK) {
            error = sqliteError(file, db, rc, true);
            return nullptr;
        }
    }
    if (options.maxPageCount > 0) {
        const std::string sql = "PRAGMA max_page_count = " + std::to_string(options.maxPageCount);
        sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
    }
    return store;
}

// ---- Writing ----

bool Store::begin(Error& error) {
    const int rc = sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) {
        error = sqliteError(file_, db_, rc, true);
        return false;
    }
    return true;
}

bool Store::commit(Error& error) {
    const int rc = sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) {
        error = sqliteError(file_, db_, rc, true);
        rollback();
        return false;
    }
    return true;
}

void Store::rollback() {
    if (sqlite3_get_autocommit(db_) == 0) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
}

namespace {

// Runs a bound statement to its end.
bool run(Bound& b, sqlite3* db, const std::filesystem::path& file, bool writing, Error& error) {
    const int rc = sqlite3_step(b.get());
    if (rc != SQLITE_DONE && rc != SQLITE_ROW) {
        error = sqliteError(file, db, rc, writing);
        return false;
    }
    return true;
}

}  // namespace

#define STILLPOINT_PREPARE(name, sql, writing)                  \
    int prepareRc_ = SQLITE_OK;                                 \
    Bound name(statements_->get((sql), prepareRc_));            \
    if (!name) {                                                \
        error = sqliteError(file_, db_, prepareRc_, (writing)); \
        return {};                                              \
    }

std::optional<int> Store::closeOpenSessions(Error& error) {
    STILLPOINT_PREPARE(s,
                       "UPDATE sessions SET ended = 'interrupted', "
                       "seconds = (SELECT count(*) FROM seconds WHERE seconds.session_id = sessions.id) "
                       "WHERE ended IS NULL",
                       true);
    if (!run(s, db_, file_, true, error)) return std::nullopt;
    return sqlite3_changes(db_);
}

std::int64_t Store::insertSession(const SessionStart& start, Error& error) {
    STILLPOINT_PREPARE(s, "INSERT INTO sessions(started_utc_ms, utc_offset_s, settings) VALUES(?, ?, ?)", true);
    s.bind(1, start.startedUtcMs);
    s.bind(2, static_cast<std::int64_t>(start.utcOffsetSeconds));
    s.bindText(3, start.settingsText);
    if (!run(s, db_, file_, true, error)) return 0;
    return sqlite3_last_insert_rowid(db_);
}

bool Store::insertSecond(std::int64_t session, std::int32_t second, std::int64_t rawOffset, const SecondValues& v,
                         Error& error) {
    static const std::string sql = secondsInsertSql();
    STILLPOINT_PREPARE(s, sql, true);
    s.bind(1, session);
    s.bind(2, static_cast<std::int64_t>(second));
    s.bind(3, static_cast<std::int64_t>(v.sampleIndex));
    s.bind(4, rawOffset);
    if (v.hasLevel) {
        s.bind(5, static_cast<std::int64_t>(v.level100));
        s.bind(6, static_cast<std::int64_t>(v.level200));
        s.bind(7, static_cast<std::int64_t>(v.distraction));
        s.bind(8, static_cast<std::int64_t>(v.sinking));
    }  // otherwise NULL: the second had no level
    s.bind(9, static_cast<std::int64_t>(v.poorSignal));
    for (int b = 0; b < kBandCount; ++b) {
        s.bind(10 + b, static_cast<double>(v.bandPower[static_cast<std::size_t>(b)]));
        s.bind(10 + kBandCount + b, static_cast<double>(v.bandRatio[static_cast<std::size_t>(b)]));
    }
    return run(s, db_, file_, true, error);
}

bool Store::addSeconds(std::int64_t session, std::int32_t count, Error& error) {
    STILLPOINT_PREPARE(s, "UPDATE sessions SET seconds = seconds + ? WHERE id = ?", true);
    s.bind(1, static_cast<std::int64_t>(count));
    s.bind(2, session);
    return run(s, db_, file_, true, error) && changedSession(session, error);
}

bool Store::insertRawBlock(std::int64_t session, std::int64_t block, const std::int16_t* samples, std::size_t count,
                           Error& error) {
    STILLPOINT_PREPARE(s, "INSERT OR REPLACE INTO raw_samples(session_id, block, samples) VALUES(?, ?, ?)", true);
    // Little-endian 16-bit values, whatever the machine.
    std::vector<unsigned char> bytes(count * 2);
    for (std::size_t i = 0; i < count; ++i) {
        const auto u = static_cast<std::uint16_t>(samples[i]);
        bytes[2 * i] = static_cast<unsigned char>(u & 0xFF);
        bytes[2 * i + 1] = static_cast<unsigned char>(u >> 8);
    }
    s.bind(1, session);
    s.bind(2, block);
    s.bindBlob(3, bytes.data(), static_cast<int>(bytes.size()));
    return run(s, db_, file_, true, error);
}

bool Store::insertEvent(std::int64_t session, const StoredEvent& event, Error& error) {
    STILLPOINT_PREPARE(s,
                       "INSERT INTO events(session_id, seq, kind, at_utc_ms, after_second, raw_offset) "
                       "VALUES(?1, (SELECT coalesce(max(seq), 0) + 1 FROM events WHERE session_id = ?1), ?2, ?3, "
                       "?4, ?5)",
                       true);
    s.bind(1, session);
    s.bindText(2, eventKindCode(event.kind));
    s.bind(3, event.atUtcMs);
    s.bind(4, static_cast<std::int64_t>(event.afterSecond));
    s.bind(5, event.rawOffset);
    return run(s, db_, file_, true, error);
}

bool Store::finishSession(std::int64_t session, const SessionEnd& end, std::int64_t endedUtcMs, Error& error) {
    {
        STILLPOINT_PREPARE(s,
                           "UPDATE sessions SET ended = ?, ended_utc_ms = ?, session_seconds = ?, session_clock = ?, "
                           "mean_level100 = ?, mean_level200 = ?, max_level100 = ?, max_level200 = ?, "
                           "meditation_seconds = ?, above90_seconds = ?, max_solid60 = ?, mst50 = ?, mst70 = ?, "
                           "mst80 = ?, mst90 = ?, mst100 = ?, mean_distraction = ?, max_distraction = ?, "
                           "mean_sinking = ?, max_sinking = ?, status = ?, advice = ? WHERE id = ?",
                           true);
        s.bindText(1, endReasonCode(end.reason));
        s.bind(2, endedUtcMs);
        const std::int32_t ints[] = {end.sessionSeconds,
                                     end.sessionClock,
                                     end.meanLevel100,
                                     end.meanLevel200,
                                     end.maxLevel100,
                                     end.maxLevel200,
                                     end.meditationSeconds,
                                     end.above90Seconds,
                                     end.maxSolid60,
                                     end.mst50,
                                     end.mst70,
                                     end.mst80,
                                     end.mst90,
                                     end.mst100,
                                     end.meanDistraction,
                                     end.maxDistraction,
                                     end.meanSinking,
                                     end.maxSinking};
        int col = 3;
        for (std::int32_t v : ints) s.bind(col++, static_cast<std::int64_t>(v));
        s.bindText(col++, end.status);
        s.bindText(col++, end.advice);
        s.bind(col, session);
        if (!run(s, db_, file_, true, error) || !changedSession(session, error)) return false;
    }
    STILLPOINT_PREPARE(b,
                       "INSERT OR REPLACE INTO session_bands(session_id, band, mean_ratio, mean_power, max_power) "
                       "VALUES(?, ?, ?, ?, ?)",
                       true);
    for (int band = 0; band < kBandCount; ++band) {
        const auto i = static_cast<std::size_t>(band);
        b.bind(1, session);
        b.bind(2, static_cast<std::int64_t>(band));
        b.bind(3, static_cast<double>(end.bandMeanRatio[i]));
        b.bind(4, static_cast<std::int64_t>(end.bandMeanPower[i]));
        b.bind(5, static_cast<std::int64_t>(end.bandMaxPower[i]));
        if (!run(b, db_, file_, true, error)) return false;
        sqlite3_reset(b.get());
    }
    return true;
}

bool Store::interruptSession(std::int64_t session, std::int64_t endedUtcMs, Error& error) {
    STILLPOINT_PREPARE(s,
                       "UPDATE sessions SET ended = 'interrupted', ended_utc_ms = ?, "
                       "seconds = (SELECT count(*) FROM seconds WHERE seconds.session_id = sessions.id) "
                       "WHERE id = ? AND ended IS NULL",
                       true);
    s.bind(1, endedUtcMs);
    s.bind(2, session);
    return run(s, db_, file_, true, error) && changedSession(session, error);
}

// An update of a session's row that changed nothing: the row is gone (or was closed by another).
bool Store::changedSession(std::int64_t session, Error& error) {
    if (sqlite3_changes(db_) > 0) return true;
    error = makeError(file_, Problem::NoSuchSession, "session " + std::to_string(session) + " is no longer there");
    return false;
}

// ---- Reading ----

std::optional<std::vector<SessionSummary>> Store::listSessions(Error& error) {
    static const std::string sql =
        std::string("SELECT ") + kSummaryColumns + " FROM sessions ORDER BY started_utc_ms DESC, id DESC";
    STILLPOINT_PREPARE(s, sql, false);
    std::vector<SessionSummary> out;
    int rc;
    while ((rc = sqlite3_step(s.get())) == SQLITE_ROW) out.push_back(readSummary(s.get()));
    if (rc != SQLITE_DONE) {
        error = sqliteError(file_, db_, rc, false);
        return std::nullopt;
    }
    return out;
}

std::optional<SessionRecord> Store::session(std::int64_t id, Error& error) {
    static const std::string sql =
        std::string("SELECT ") + kSummaryColumns +
        ", settings, ended_utc_ms, session_seconds, session_clock, max_level100, max_level200, above90_seconds, "
        "max_solid60, mst50, mst70, mst80, mst90, mst100, mean_distraction, max_distraction, mean_sinking, "
        "max_sinking, status, advice FROM sessions WHERE id = ?";
    SessionRecord record;
    {
        STILLPOINT_PREPARE(s, sql, false);
        s.bind(1, id);
        const int rc = sqlite3_step(s.get());
        if (rc == SQLITE_DONE) {
            error = makeError(file_, Problem::NoSuchSession, "session " + std::to_string(id));
            return std::nullopt;
        }
        if (rc != SQLITE_ROW) {
            error = sqliteError(file_, db_, rc, false);
            return std::nullopt;
        }
        sqlite3_stmt* q = s.get();
        record.summary = readSummary(q);
        record.settingsText = textColumn(q, 8);
        if (sqlite3_column_type(q, 9) != SQLITE_NULL) record.endedUtcMs = sqlite3_column_int64(q, 9);
        const bool hasEnd = record.summary.ended.has_value() && *record.summary.ended != EndReason::Interrupted &&
                            record.summary.meanLevel100.has_value();
        if (hasEnd) {
            SessionEnd end;
            end.reason = *record.summary.ended;
            end.meanLevel100 = record.summary.meanLevel100.value_or(0);
            end.meanLevel200 = record.summary.meanLevel200.value_or(0);
            end.meditationSeconds = record.summary.meditationSeconds.value_or(0);
            end.sessionSeconds = intColumn(q, 10);
            end.sessionClock = intColumn(q, 11);
            end.maxLevel100 = intColumn(q, 12);
            end.maxLevel200 = intColumn(q, 13);
            end.above90Seconds = intColumn(q, 14);
            end.maxSolid60 = intColumn(q, 15);
            end.mst50 = intColumn(q, 16);
            end.mst70 = intColumn(q, 17);
            end.mst80 = intColumn(q, 18);
            end.mst90 = intColumn(q, 19);
            end.mst100 = intColumn(q, 20);
            end.meanDistraction = intColumn(q, 21);
            end.maxDistraction = intColumn(q, 22);
            end.meanSinking = intColumn(q, 23);
            end.maxSinking = intColumn(q, 24);
            end.status = textColumn(q, 25);
            end.advice = textColumn(q, 26);
            record.end = std::move(end);
        }
    }
    if (record.end) {
        STILLPOINT_PREPARE(b, "SELECT band, mean_ratio, mean_power, max_power FROM session_bands WHERE session_id = ?",
                           false);
        b.bind(1, id);
        int rc;
        while ((rc = sqlite3_step(b.get())) == SQLITE_ROW) {
            const std::int64_t band = sqlite3_column_int64(b.get(), 0);
            if (band < 0 || band >= kBandCount) continue;
            const auto i = static_cast<std::size_t>(band);
            record.end->bandMeanRatio[i] = floatColumn(b.get(), 1);
            record.end->bandMeanPower[i] = intColumn(b.get(), 2);
            record.end->bandMaxPower[i] = intColumn(b.get(), 3);
        }
        if (rc != SQLITE_DONE) {
            error = sqliteError(file_, db_, rc, false);
            return std::nullopt;
        }
    }
    return record;
}

std::optional<std::vector<StoredSecond>> Store::seconds(std::int64_t id, Error& error) {
    static const std::string sql = secondsSelectSql();
    STILLPOINT_PREPARE(s, sql, false);
    s.bind(1, id);
    std::vector<StoredSecond> out;
    int rc;
    sqlite3_stmt* q = s.get();
    while ((rc = sqlite3_step(q)) == SQLITE_ROW) {
        StoredSecond second;
        second.second = intColumn(q, 0);
        second.values.sampleIndex = intColumn(q, 1);
        second.rawOffset = sqlite3_column_int64(q, 2);
        second.values.hasLevel = sqlite3_column_type(q, 3) != SQLITE_NULL;
        second.values.level100 = intColumn(q, 3);
        second.values.level200 = intColumn(q, 4);
        second.values.distraction = intColumn(q, 5);
        second.values.sinking = intColumn(q, 6);
        second.values.poorSignal = intColumn(q, 7);
        for (int b = 0; b < kBandCount; ++b) {
            second.values.bandPower[static_cast<std::size_t>(b)] = floatColumn(q, 8 + b);
            second.values.bandRatio[static_cast<std::size_t>(b)] = floatColumn(q, 8 + kBandCount + b);
        }
        out.push_back(second);
    }
    if (rc != SQLITE_DONE) {
        error = sqliteError(file_, db_, rc, false);
        return std::nullopt;
    }
    return out;
}

std::optional<std::vector<std::int16_t>> Store::rawSamples(std::int64_t id, Error& error) {
    STILLPOINT_PREPARE(s, "SELECT samples FROM raw_samples WHERE session_id = ? ORDER BY block", false);
    s.bind(1, id);
    std::vector<std::int16_t> out;
    int rc;
    while ((rc = sqlite3_step(s.get())) == SQLITE_ROW) {
        const auto* bytes = static_cast<const unsigned char*>(sqlite3_column_blob(s.get(), 0));
        const std::size_t size = static_cast<std::size_t>(sqlite3_column_bytes(s.get(), 0));
        if (bytes == nullptr) continue;
        // Room for about an hour more at a time: growing by one block each time would copy the
        // whole signal at every block.
        if (out.capacity() < out.size() + size / 2) out.reserve(out.size() + size / 2 + 3600 * kRawSampleRate);
        for (std::size_t i = 0; i + 1 < size; i += 2) {
            out.push_back(static_cast<std::int16_t>(static_cast<std::uint16_t>(bytes[i] | (bytes[i + 1] << 8))));
        }
    }
    if (rc != SQLITE_DONE) {
        error = sqliteError(file_, db_, rc, false);
        return std::nullopt;
    }
    return out;
}

std::optional<std::vector<StoredEvent>> Store::events(std::int64_t id, Error& error) {
    STILLPOINT_PREPARE(
        s, "SELECT kind, at_utc_ms, after_second, raw_offset FROM events WHERE session_id = ? ORDER BY seq", false);
    s.bind(1, id);
    std::vector<StoredEvent> out;
    int rc;
    while ((rc = sqlite3_step(s.get())) == SQLITE_ROW) {
        const auto kind = eventKindFromCode(textColumn(s.get(), 0));
        if (!kind) continue;  // a kind this program does not know
        StoredEvent event;
        event.kind = *kind;
        event.atUtcMs = sqlite3_column_int64(s.get(), 1);
        event.afterSecond = intColumn(s.get(), 2);
        event.rawOffset = sqlite3_column_int64(s.get(), 3);
        out.push_back(event);
    }
    if (rc != SQLITE_DONE) {
        error = sqliteError(file_, db_, rc, false);
        return std::nullopt;
    }
    return out;
}

std::optional<std::vector<DayStats>> Store::dailyStats(int days, std::int64_t nowUtcMs, std::int32_t nowOffsetSeconds,
                                                       Error& error) {
    STILLPOINT_PREPARE(s,
                       "SELECT day, date(day * 86400, 'unixepoch'), count(*), sum(seconds), "
                       "sum(CASE WHEN mean_level100 IS NOT NULL THEN mean_level100 * seconds END), "
                       "sum(CASE WHEN mean_level100 IS NOT NULL THEN seconds END) "
                       "FROM (SELECT ((started_utc_ms / 1000) + utc_offset_s) / 86400 AS day, seconds, "
                       "mean_level100 FROM sessions) WHERE day BETWEEN ? AND ? GROUP BY day ORDER BY day",
                       false);
    const std::int64_t today = (nowUtcMs / 1000 + nowOffsetSeconds) / 86400;
    s.bind(1, today - std::max(days, 1) + 1);
    s.bind(2, today);
    std::vector<DayStats> out;
    int rc;
    while ((rc = sqlite3_step(s.get())) == SQLITE_ROW) {
        DayStats day;
        day.date = textColumn(s.get(), 1);
        day.sessions = intColumn(s.get(), 2);
        day.seconds = intColumn(s.get(), 3);
        const double weighted = sqlite3_column_double(s.get(), 4);
        const double weight = sqlite3_column_double(s.get(), 5);
        if (sqlite3_column_type(s.get(), 4) != SQLITE_NULL && weight > 0.0) day.meanLevel100 = weighted / weight;
        out.push_back(day);
    }
    if (rc != SQLITE_DONE) {
        error = sqliteError(file_, db_, rc, false);
        return std::nullopt;
    }
    return out;
}

bool Store::deleteSession(std::int64_t id, Error& error) {
    if (!begin(error)) return false;
    // The session's row first: a session being written is refused there, before anything else goes.
    static constexpr const char* kDeletes[] = {
        "DELETE FROM sessions WHERE id = ?",        "DELETE FROM seconds WHERE session_id = ?",
        "DELETE FROM raw_samples WHERE session_id = ?", "DELETE FROM events WHERE session_id = ?",
        "DELETE FROM session_bands WHERE session_id = ?",
    };
    int deletedSessions = -1;
    for (const char* sql : kDeletes) {
        int rc = SQLITE_OK;
        Bound s(statements_->get(sql, rc));
        if (!s) {
            error = sqliteError(file_, db_, rc, true);
            rollback();
            return false;
        }
        s.bind(1, id);
        if (!run(s, db_, file_, true, error)) {
            rollback();
            return false;
        }
        if (deletedSessions < 0) deletedSessions = sqlite3_changes(db_);
    }
    if (deletedSessions == 0) {
        rollback();
        error = makeError(file_, Problem::NoSuchSession, "session " + std::to_string(id));
        return false;
    }
    return commit(error);
}

#undef STILLPOINT_PREPARE

// ---- Helpers ----

std::filesystem::path setJournalAside(const std::filesystem::path& file, Error& error) {
    error = {};
    std::error_code ec;
    if (!std::filesystem::exists(file, ec)) return {};
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
    const std::string base = file.string() + ".damaged-" + stamp;
    for (int attempt = 1; attempt < 1000; ++attempt) {
        const std::string target = attempt == 1 ? base : base + "-" + std::to_string(attempt);
        // Never replaces an existing file.
        if (::renameat2(AT_FDCWD, file.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) {
            for (const char* suffix : {"-wal", "-shm"}) {
                const std::string from = file.string() + suffix;
                if (std::filesystem::exists(from, ec)) {
                    ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, (target + suffix).c_str(), RENAME_NOREPLACE);
                }
            }
            return target;
        }
        if (errno != EEXIST) {
            const int saved = errno;
            const Problem p =
                (saved == EACCES || saved == EPERM || saved == EROFS) ? Problem::ReadOnly : Problem::WriteFailed;
            error = makeError(file, p, std::strerror(saved));
            return {};
        }
    }
    error = makeError(file, Problem::WriteFailed, "no free name to set it aside");
    return {};
}

std::int32_t localUtcOffsetSeconds(std::int64_t utcMs) {
    const std::time_t t = static_cast<std::time_t>(utcMs / 1000);
    std::tm local{};
    localtime_r(&t, &local);
    return static_cast<std::int32_t>(local.tm_gmtoff);
}

std::int64_t nowUtcMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

}  // namespace stillpoint::journal
