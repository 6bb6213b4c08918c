/*
 * Keeps the journal in one SQLite file: opens or creates it, checks whose it is, brings its layout
 * up to date, then writes and reads sessions through cached prepared statements. A session goes in
 * as a row whose `ended` is NULL, gathers seconds, raw blocks and events under its id, and is
 * closed by finishSession or interruptSession. The insert and update methods open no transaction
 * of their own, so a caller groups them between begin and commit; deleteSession runs its own.
 * Failures come back as a false or empty result with an Error built from the SQLite code and the
 * system's errno. A Store's connection has no SQLite mutex, so two threads must not use it at
 * once.
 */
#include "journal_store.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <map>
#include <optional>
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
// The SQL text cannot refer to the constant, so the number stands in both places. If only one of
// them changed, identify would refuse newly made journals as foreign; this stops the build
// instead.
static_assert(kApplicationId == 1397770830, "the first migration writes the application id");

// The tables checkTables asks for. A table added by a later migration is checked only once it is
// named here too.
constexpr std::array<const char*, 5> kTables = {"sessions", "session_bands", "seconds", "raw_samples", "events"};

// Turns an SQLite result code into the journal's own problem. `writing` decides only the codes
// that say nothing more exact, such as SQLITE_BUSY once the busy timeout has run out. The errno
// belongs to the connection's latest failure, so call this before using the connection again.
Problem problemOf(sqlite3* db, int rc, bool writing) {
    const int sysErrno = db != nullptr ? sqlite3_system_errno(db) : 0;
    // Compared before the masking below, because the low byte alone says just "constraint". The
    // full code arrives only because connect switches extended result codes on.
    if (rc == SQLITE_CONSTRAINT_TRIGGER) return Problem::SessionOpen;  // the only trigger
    // The low byte of an extended code is its primary code: 778, a failed write, is 0x30A and
    // gives 10, SQLITE_IOERR.
    switch (rc & 0xFF) {
        case SQLITE_FULL: return Problem::DiskFull;
        case SQLITE_READONLY:
        case SQLITE_PERM:
        case SQLITE_AUTH: return Problem::ReadOnly;
        case SQLITE_NOTADB:
        case SQLITE_CORRUPT: return Problem::Damaged;
        // SQLite uses this one code for many causes, so errno tells a refused permission or a full
        // disk from the rest.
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

// Builds the one message form used here: file name without its folder, problem text, then the
// detail in brackets, as in "journal.db: the disk is full (detail)". An empty detail leaves the
// brackets out.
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
    // A bare file name has an empty parent path, which stands for the current folder.
    if (folder.empty()) folder = ".";
    // The folder counts even when the file itself is writable, because SQLite creates its log
    // files beside the journal.
    if (::access(folder.c_str(), W_OK) != 0) return false;
    return ::access(file.c_str(), F_OK) != 0 || ::access(file.c_str(), W_OK) == 0;
}

// Takes text and errno from the connection's last failure, so it has to run before the connection
// is closed or used again. Without a connection only the general text for the code is left.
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
    // The reset ends the statement's hold on the database; one left halfway through its rows would
    // keep its read open. Clearing matters as much: a parameter that is not bound next time must
    // be NULL and not the previous value, which insertSecond relies on for seconds without a
    // level.
    ~Bound() {
        if (s_ != nullptr) {
            sqlite3_reset(s_);
            sqlite3_clear_bindings(s_);
        }
    }
    // A copy would reset the statement while the other holder still steps through it.
    // Statements::prepare can still return a Bound by value, since the result is constructed in
    // place.
    Bound(const Bound&) = delete;
    Bound& operator=(const Bound&) = delete;
    sqlite3_stmt* get() const { return s_; }
    explicit operator bool() const { return s_ != nullptr; }

    // Parameters count from 1, while the columns that Row reads count from 0. Callers cast 32-bit
    // values to 64 bits because a plain int would fit this overload and the double one equally
    // well and not compile.
    void bind(int i, std::int64_t v) { sqlite3_bind_int64(s_, i, v); }
    void bind(int i, double v) { sqlite3_bind_double(s_, i, v); }
    // SQLITE_TRANSIENT makes SQLite take its own copy during the call, so the caller's text may go
    // away before the statement runs. The same holds for bindBlob.
    void bindText(int i, std::string_view v) {
        sqlite3_bind_text(s_, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
    }
    void bindBlob(int i, const void* data, int size) { sqlite3_bind_blob(s_, i, data, size, SQLITE_TRANSIENT); }

private:
    sqlite3_stmt* s_;
};

// The columns of a SELECT in one list: the statement names them from the list, and a row is read
// by name through the same list. The names are looked up while compiling: a name that is not in
// the list does not compile.
template <std::size_t N>
struct Columns {
    std::array<std::string_view, N> names;

    // Gives the zero-based position that the sqlite3_column functions expect: "after_second" in
    // kEventColumns is 2. The throw never runs in the program; reaching it while compiling is what
    // makes an unknown name an error.
    consteval int operator[](std::string_view name) const {
        for (std::size_t i = 0; i < N; ++i) {
            if (names[i] == name) return static_cast<int>(i);
        }
        throw "no such column";
    }
    // Joins the names in array order, so position i in the list is column i of the result:
    // kBandColumns gives "band, mean_ratio, mean_power, max_power".
    std::string list() const {
        std::string out;
        for (std::string_view name : names) {
            if (!out.empty()) out += ", ";
            out += name;
        }
        return out;
    }
};

// Takes the list's length from the number of arguments, so a column can be added without a count
// to keep in step.
template <class... Names>
consteval auto columns(Names... names) {
    return Columns<sizeof...(Names)>{{std::string_view(names)...}};
}

// listSessions and session both select this whole list, so readSummary can read the rows of
// either.
constexpr auto kSessionColumns =
    columns("id", "started_utc_ms", "utc_offset_s", "seconds", "ended", "mean_level100", "mean_level200",
            "meditation_seconds", "settings", "ended_utc_ms", "session_seconds", "session_clock", "max_level100",
            "max_level200", "above90_seconds", "max_solid60", "mst50", "mst70", "mst80", "mst90", "mst100",
            "mean_distraction", "max_distraction", "mean_sinking", "max_sinking", "status", "advice");
constexpr auto kBandColumns = columns("band", "mean_ratio", "mean_power", "max_power");
// Serves both the INSERT and the SELECT of seconds. The order is free except for the two runs of
// eight band columns, which are reached by adding the band's index to their first column.
constexpr auto kSecondColumns =
    columns("seq", "sample_index", "raw_offset", "level100", "level200", "distraction", "sinking", "poor_signal",
            "delta_power", "theta_power", "alpha1_power", "alpha2_power", "beta1_power", "beta2_power", "gamma1_power",
            "gamma2_power", "delta_ratio", "theta_ratio", "alpha1_ratio", "alpha2_ratio", "beta1_ratio", "beta2_ratio",
            "gamma1_ratio", "gamma2_ratio");
constexpr auto kEventColumns = columns("kind", "at_utc_ms", "after_second", "raw_offset");

// The band columns of a second follow each other in the bands' order.
consteval bool bandColumnsInOrder() {
    // insertSecond and readSecond find band 3 at "delta_power" + 3, which must therefore be
    // "alpha2_power". Two swapped names would still be valid SQL and would file the values under
    // the wrong band unnoticed.
    for (int b = 0; b < kBandCount; ++b) {
        const std::string_view band = kBandNames[static_cast<std::size_t>(b)];
        const std::string_view power =
            kSecondColumns.names[static_cast<std::size_t>(kSecondColumns["delta_power"] + b)];
        const std::string_view ratio =
            kSecondColumns.names[static_cast<std::size_t>(kSecondColumns["delta_ratio"] + b)];
        // The prefix and the remainder are compared apart, so both the band and the kind of value
        // have to match.
        if (!power.starts_with(band) || power.substr(band.size()) != "_power") return false;
        if (!ratio.starts_with(band) || ratio.substr(band.size()) != "_ratio") return false;
    }
    return true;
}
static_assert(bandColumnsInOrder());

// One row of a statement's result.
class Row {
public:
    // Only a view of the statement's current row: the next step or a reset ends its validity, so a
    // Row is not to be kept beyond the callback that receives it.
    explicit Row(sqlite3_stmt* s) : s_(s) {}
    // To be asked before the value is read in another type, because SQLite leaves a column's type
    // undefined after a conversion.
    bool isNull(int col) const { return sqlite3_column_type(s_, col) == SQLITE_NULL; }
    std::int64_t int64(int col) const { return sqlite3_column_int64(s_, col); }
    // Empty for NULL and for values outside the 32-bit range (a hand-edited journal).
    std::optional<std::int32_t> optionalInt(int col) const {
        if (isNull(col)) return std::nullopt;
        const std::int64_t v = sqlite3_column_int64(s_, col);
        // SQLite integers have 64 bits. A stored 3000000000 comes back as empty here instead of
        // wrapping round to a negative number.
        if (v < INT32_MIN || v > INT32_MAX) return std::nullopt;
        return static_cast<std::int32_t>(v);
    }
    // For columns where a missing value may read as 0. Where NULL has a meaning of its own, use
    // optionalInt or isNull.
    std::int32_t int32(int col) const { return optionalInt(col).value_or(0); }
    double number(int col) const { return sqlite3_column_double(s_, col); }
    float real(int col) const { return static_cast<float>(number(col)); }
    // Returns a copy that outlives the row. The text is fetched before its size, because fetching
    // may convert the value and the size must be that of the converted bytes.
    std::string text(int col) const {
        const unsigned char* text = sqlite3_column_text(s_, col);
        if (text == nullptr) return {};
        return std::string(reinterpret_cast<const char*>(text),
                           static_cast<std::size_t>(sqlite3_column_bytes(s_, col)));
    }
    // Unlike text, this points into SQLite's own memory and must be used up before the next step.
    // NULL and an empty blob both give an empty view.
    std::string_view blob(int col) const {
        const auto* bytes = static_cast<const char*>(sqlite3_column_blob(s_, col));
        return bytes == nullptr ? std::string_view()
                                : std::string_view(bytes, static_cast<std::size_t>(sqlite3_column_bytes(s_, col)));
    }

private:
    sqlite3_stmt* s_;
};

SessionSummary readSummary(const Row& row) {
    constexpr auto& c = kSessionColumns;
    SessionSummary summary;
    summary.id = row.int64(c["id"]);
    summary.startedUtcMs = row.int64(c["started_utc_ms"]);
    summary.utcOffsetSeconds = row.int32(c["utc_offset_s"]);
    summary.seconds = row.int32(c["seconds"]);
    // NULL marks a session still open, so it is tested before the word is read; `ended` then stays
    // empty in the summary.
    if (!row.isNull(c["ended"])) {
        // A word this program does not know reads as an interrupted session rather than an open one.
        summary.ended = endReasonFromCode(row.text(c["ended"])).value_or(EndReason::Interrupted);
    }
    summary.meanLevel100 = row.optionalInt(c["mean_level100"]);
    summary.meanLevel200 = row.optionalInt(c["mean_level200"]);
    summary.meditationSeconds = row.optionalInt(c["meditation_seconds"]);
    return summary;
}

// The end values of a session row that has them.
std::optional<SessionEnd> readEnd(const Row& row, const SessionSummary& summary) {
    constexpr auto& c = kSessionColumns;
    // Three cases have no end values: a session still open, one interrupted, and a row without a
    // mean level. As an unknown end word has already become Interrupted in readSummary, such a
    // session gets none either, whatever its other columns hold. The band arrays stay at zero
    // here; Store::session fills them from their own table.
    if (!summary.ended || *summary.ended == EndReason::Interrupted || !summary.meanLevel100) return std::nullopt;
    SessionEnd end;
    end.reason = *summary.ended;
    end.meanLevel100 = summary.meanLevel100.value_or(0);
    end.meanLevel200 = summary.meanLevel200.value_or(0);
    end.meditationSeconds = summary.meditationSeconds.value_or(0);
    end.sessionSeconds = row.int32(c["session_seconds"]);
    end.sessionClock = row.int32(c["session_clock"]);
    end.maxLevel100 = row.int32(c["max_level100"]);
    end.maxLevel200 = row.int32(c["max_level200"]);
    end.above90Seconds = row.int32(c["above90_seconds"]);
    end.maxSolid60 = row.int32(c["max_solid60"]);
    end.mst50 = row.int32(c["mst50"]);
    end.mst70 = row.int32(c["mst70"]);
    end.mst80 = row.int32(c["mst80"]);
    end.mst90 = row.int32(c["mst90"]);
    end.mst100 = row.int32(c["mst100"]);
    end.meanDistraction = row.int32(c["mean_distraction"]);
    end.maxDistraction = row.int32(c["max_distraction"]);
    end.meanSinking = row.int32(c["mean_sinking"]);
    end.maxSinking = row.int32(c["max_sinking"]);
    end.status = row.text(c["status"]);
    end.advice = row.text(c["advice"]);
    return end;
}

StoredSecond readSecond(const Row& row) {
    constexpr auto& c = kSecondColumns;
    StoredSecond second;
    second.second = row.int32(c["seq"]);
    second.values.sampleIndex = row.int32(c["sample_index"]);
    second.rawOffset = row.int64(c["raw_offset"]);
    // Whether a second had a level is not stored as such. insertSecond leaves its four level
    // columns NULL, and that is read back here; the four values themselves then read as 0.
    second.values.hasLevel = !row.isNull(c["level100"]);
    second.values.level100 = row.int32(c["level100"]);
    second.values.level200 = row.int32(c["level200"]);
    second.values.distraction = row.int32(c["distraction"]);
    second.values.sinking = row.int32(c["sinking"]);
    second.values.poorSignal = row.int32(c["poor_signal"]);
    // Relies on the column order that bandColumnsInOrder checks while compiling.
    for (int b = 0; b < kBandCount; ++b) {
        second.values.bandPower[static_cast<std::size_t>(b)] = row.real(c["delta_power"] + b);
        second.values.bandRatio[static_cast<std::size_t>(b)] = row.real(c["delta_ratio"] + b);
    }
    return second;
}

// One placeholder for session_id and one for each column of the list: 24 columns make 25
// placeholders. Column i is therefore parameter i + 2, the offset insertSecond uses.
std::string secondsInsertSql() {
    std::string sql = "INSERT INTO seconds(session_id, " + kSecondColumns.list() + ") VALUES(?";
    for (std::size_t i = 0; i < kSecondColumns.names.size(); ++i) sql += ", ?";
    return sql + ")";
}

}  // namespace

// The switch has no default, so a compiler can warn when a new problem has no text. The line after
// it answers for values outside the enumeration.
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

// Prepared statements, made on first use and kept for the connection's life, and the one loop that
// steps through a statement's rows.
struct Store::Statements {
    // Borrowed: the Store owns the connection and closes it after this object is gone.
    sqlite3* db;
    std::filesystem::path file;
    // Keyed by the SQL text itself; std::less<> lets a string_view be looked up without building a
    // string. The same text always yields the same statement, so it must not be prepared again
    // while an earlier Bound for it is still in use.
    std::map<std::string, sqlite3_stmt*, std::less<>> cache;

    Statements(sqlite3* d, std::filesystem::path f) : db(d), file(std::move(f)) {}
    // Has to run while the connection is still open, which the destructor of Store sees to.
    ~Statements() {
        for (auto& [sql, stmt] : cache) sqlite3_finalize(stmt);
    }
    Statements(const Statements&) = delete;
    Statements& operator=(const Statements&) = delete;

    // Falsy, with `error` filled, when the statement cannot be prepared (the tables are not what
    // they should be).
    Bound prepare(std::string_view sql, bool writing, Error& error) {
        // A cached statement was reset and cleared by the Bound that held it last, so it is ready
        // for new values.
        if (auto it = cache.find(sql); it != cache.end()) return Bound(it->second);
        sqlite3_stmt* stmt = nullptr;
        // The persistent flag tells SQLite that the statement will be kept for long, so it does
        // not take the memory from its small pool for short-lived objects.
        const int rc =
            sqlite3_prepare_v3(db, sql.data(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT, &stmt, nullptr);
        // A failed statement does not enter the cache, so the next call tries to prepare it
        // afresh.
        if (rc != SQLITE_OK) {
            sqlite3_finalize(stmt);
            error = sqliteError(file, db, rc, writing);
            return Bound(nullptr);
        }
        cache.emplace(std::string(sql), stmt);
        return Bound(stmt);
    }

    // Steps the statement to its end, handing each row to `each`.
    template <class Each>
    bool eachRow(const Bound& s, bool writing, Error& error, Each&& each) {
        // The Row handed out is good only during that call. When a step fails halfway, `each` has
        // already seen the earlier rows, so callers throw away what they gathered. The statement
        // is not reset here; its Bound does that, or the caller by hand before running it again.
        int rc;
        while ((rc = sqlite3_step(s.get())) == SQLITE_ROW) each(Row(s.get()));
        if (rc != SQLITE_DONE) {
            error = sqliteError(file, db, rc, writing);
            return false;
        }
        return true;
    }
    // Runs a statement that answers no rows (or whose rows do not matter).
    bool run(const Bound& s, bool writing, Error& error) {
        return eachRow(s, writing, error, [](const Row&) {});
    }
};

// Takes over the connection. The statements are given `file_`, since the parameter has been moved
// from by then.
Store::Store(std::filesystem::path file, sqlite3* db)
    : file_(std::move(file)), db_(db), statements_(std::make_unique<Statements>(db, file_)) {}

// Statements first: they belong to the connection, and SQLite would put off closing it while any
// of them were left. A transaction still open at this point is rolled back by SQLite.
Store::~Store() {
    statements_.reset();
    if (db_ != nullptr) sqlite3_close_v2(db_);
}

// ---- Opening ----

namespace {

// One number from a statement of one row (a pragma, a count).
bool queryNumber(sqlite3* db, const char* sql, std::int64_t& out, int& rc) {
    // On success the row code is turned into SQLITE_OK, so callers have one value to test. A
    // statement that answers no row leaves SQLITE_DONE in `rc` and counts as a failure, with `out`
    // unchanged.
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
}

// Opens the connection: for reading, also a file that cannot be written. The writer creates a
// missing journal, for its owner only (SQLite gives its -wal and -shm the journal's mode).
sqlite3* connect(const std::filesystem::path& file, bool writing, const Store::Options& options, Error& error) {
    if (writing) {
        // Creating the file here gives it its narrow mode from the first moment. O_EXCL makes the
        // call fail when the name exists, even as a symbolic link, so an existing journal keeps
        // its content and mode. That failure is passed over on purpose: if something is really
        // wrong, the SQLite open below reports it.
        const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd >= 0) ::close(fd);
    }
    sqlite3* db = nullptr;
    // Readers ask for write access first as well, because Store::open may have to update an older
    // layout for them. Without SQLite's mutex it is up to the caller to keep the connection to one
    // thread at a time.
    int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX;
    if (writing) flags |= SQLITE_OPEN_CREATE;
    int rc = sqlite3_open_v2(file.c_str(), &db, flags, nullptr);
    // SQLite usually hands back a handle even when opening fails, so it is closed before the
    // second, read-only attempt.
    if (rc != SQLITE_OK && !writing) {
        sqlite3_close_v2(db);
        db = nullptr;
        rc = sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr);
    }
    if (rc != SQLITE_OK) {
        // The message lives in the handle, so the error is built before the handle is closed.
        error = sqliteError(file, db, rc, writing);
        sqlite3_close_v2(db);
        return nullptr;
    }
    sqlite3_extended_result_codes(db, 1);
    // How long a statement waits for another connection's lock before it gives up with
    // SQLITE_BUSY.
    sqlite3_busy_timeout(db, options.busyTimeoutMs);
    return db;
}

// What the file is; only reads. Answers its layout version (0 for an empty file the writer may
// make a journal of), or nothing with `error` filled.
std::optional<std::int64_t> identify(sqlite3* db, const std::filesystem::path& file, bool writing, Error& error) {
    std::int64_t applicationId = 0;
    std::int64_t version = 0;
    std::int64_t objects = 0;
    int rc = SQLITE_OK;
    // Opening does not read the file yet; these are the first reads. A file that is no database
    // therefore shows itself here, as SQLITE_NOTADB, and is reported as damaged.
    if (!queryNumber(db, "PRAGMA application_id", applicationId, rc) ||
        !queryNumber(db, "PRAGMA user_version", version, rc) ||
        !queryNumber(db, "SELECT count(*) FROM sqlite_master", objects, rc)) {
        // Passed as reading even for the writer, since nothing has been written so far.
        error = sqliteError(file, db, rc, false);
        return std::nullopt;
    }
    // All three must be zero. A database that has a table but no application id belongs to some
    // other program and is refused below as foreign.
    const bool empty = applicationId == 0 && version == 0 && objects == 0;
    if (empty && !writing) {
        // Only the writer makes a journal of an empty file.
        error = makeError(file, Problem::Missing, "the file is empty");
        return std::nullopt;
    }
    // Tested before the version, because the version number of another program's file means
    // nothing here.
    if (!empty && applicationId != kApplicationId) {
        error = makeError(file, Problem::Foreign);
        return std::nullopt;
    }
    // An unknown later layout may keep its data differently, so the file is refused even for
    // reading.
    if (version > kSchemaVersion) {
        error = makeError(file, Problem::Newer, "layout " + std::to_string(version));
        return std::nullopt;
    }
    // The first migration sets the application id and the version in one transaction, so a journal
    // with the id but no version did not come from a completed step.
    if (!empty && version < 1) {
        error = makeError(file, Problem::Damaged, "no layout version");
        return std::nullopt;
    }
    return version;
}

// Brings the layout from `version` up to date, one step per transaction.
bool migrate(sqlite3* db, const std::filesystem::path& file, std::int64_t version, Error& error) {
    // The version is also the index of the next step: a file at version 1 runs kMigrations[1] and
    // then kMigrations[2], while an empty file starts at 0 and runs them all.
    for (std::int64_t step = version; step < kSchemaVersion; ++step) {
        const std::string sql = std::string("BEGIN IMMEDIATE;") + kMigrations[static_cast<std::size_t>(step)] +
                                "PRAGMA user_version = " + std::to_string(step + 1) + ";COMMIT;";
        char* message = nullptr;
        const int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message);
        if (rc != SQLITE_OK) {
            // Built before the ROLLBACK below, which would replace the connection's error state.
            error = makeError(file, problemOf(db, rc, true), message != nullptr ? message : "");
            sqlite3_free(message);
            // sqlite3_exec stops at the failing statement and leaves the transaction open. If
            // BEGIN itself failed, there is nothing to roll back and this call has no effect.
            sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
            return false;
        }
    }
    return true;
}

// A journal of this version must have every table.
bool checkTables(sqlite3* db, const std::filesystem::path& file, Error& error) {
    std::string sql = "SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name IN (";
    // Gives 'sessions', 'session_bands' and so on. The names are constants from kTables, so they
    // can stand in the text directly.
    for (std::size_t i = 0; i < kTables.size(); ++i) sql += std::string(i ? ", '" : "'") + kTables[i] + "'";
    sql += ")";
    std::int64_t tables = 0;
    int rc = SQLITE_OK;
    if (!queryNumber(db, sql.c_str(), tables, rc)) {
        error = sqliteError(file, db, rc, false);
        return false;
    }
    // Table names are unique within a database, so comparing the counts is enough. The columns are
    // not looked at; a missing one shows when a statement that names it is prepared.
    if (tables != static_cast<std::int64_t>(kTables.size())) {
        error = makeError(file, Problem::Damaged, "tables are missing");
        return false;
    }
    return true;
}

// WAL: readers never wait for the writer. Full sync: a commit is on the disk when it returns.
bool useWriteAheadLog(sqlite3* db, const std::filesystem::path& file, Error& error) {
    sqlite3_stmt* s = nullptr;
    std::string journalMode;
    int rc = sqlite3_prepare_v2(db, "PRAGMA journal_mode = WAL", -1, &s, nullptr);
    if (rc == SQLITE_OK && (rc = sqlite3_step(s)) == SQLITE_ROW) {
        journalMode = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
        rc = SQLITE_OK;
    }
    sqlite3_finalize(s);
    if (rc != SQLITE_OK) {
        error = sqliteError(file, db, rc, true);
        return false;
    }
    if (journalMode != "wal") {
        error = makeError(file, Problem::WriteFailed, "write-ahead log not available");
        return false;
    }
    // Unlike the WAL mode, which the file remembers, this setting belongs to the connection and
    // must be made at each opening.
    rc = sqlite3_exec(db, "PRAGMA synchronous = FULL", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) {
        error = sqliteError(file, db, rc, true);
        return false;
    }
    return true;
}

}  // namespace

// Opens with the default options.
std::unique_ptr<Store> Store::open(const std::filesystem::path& file, Mode mode, Error& error) {
    return open(file, mode, Options{}, error);
}

// The order matters: identify only reads, and it comes before the migration and the switch to WAL,
// so a foreign or newer file is refused before its content is changed. Any failure returns null
// with `error` filled.
std::unique_ptr<Store> Store::open(const std::filesystem::path& file, Mode mode, const Options& options, Error& error) {
    error = {};
    const bool writing = mode == Mode::Write;
    std::error_code ec;
    // The error_code overloads keep std::filesystem from throwing. A writer skips this test,
    // because connect creates a missing journal.
    if (!writing && !std::filesystem::exists(file, ec)) {
        error = makeError(file, Problem::Missing);
        return nullptr;
    }
    if (std::filesystem::is_directory(file, ec)) {
        error = makeError(file, Problem::CannotOpen, "it is a folder");
        return nullptr;
    }
    sqlite3* db = connect(file, writing, options, error);
    if (db == nullptr) return nullptr;
    // From here on the Store owns the connection, so each early return below also closes it.
    std::unique_ptr<Store> store(new Store(file, db));
    // SQLite may open a write-protected file read-only although read-write was asked for, so a
    // successful opening does not tell; the connection has to be asked.
    const bool readOnly = sqlite3_db_readonly(db, "main") == 1;
    if (writing && readOnly) {
        error = makeError(file, Problem::ReadOnly);
        return nullptr;
    }
    const auto version = identify(db, file, writing, error);
    if (!version) return nullptr;
    // An empty file has version 0 and comes this way too: running every migration is how a new
    // journal gets its tables.
    if (*version < kSchemaVersion) {
        // The SELECTs name columns that older layouts lack, such as `status`, so a file that
        // cannot be updated cannot be read either.
        if (readOnly) {
            error = makeError(file, Problem::ReadOnly, "an older layout that must be updated first");
            return nullptr;
        }
        if (!migrate(db, file, *version, error)) return nullptr;
    } else if (!checkTables(db, file, error)) {
        return nullptr;
    }
    if (writing && !useWriteAheadLog(db, file, error)) return nullptr;
    // Zero or less sets no limit. Once the file has grown to the given number of pages, writes
    // fail with SQLITE_FULL and are reported as a full disk.
    if (options.maxPageCount > 0) {
        const std::string sql = "PRAGMA max_page_count = " + std::to_string(options.maxPageCount);
        sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
    }
    return store;
}

// ---- Writing ----

bool Store::begin(Error& error) {
    // IMMEDIATE takes the write lock now, so any wait for another writer happens here and not in
    // the middle of a batch. SQLite does not nest transactions: a second begin before the commit
    // fails.
    const int rc = sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) {
        error = sqliteError(file_, db_, rc, true);
        return false;
    }
    return true;
}

// A failed commit is rolled back, so the connection is ready for a new begin, but the whole batch
// is lost and has to be written again. The error is taken first, as the rollback would replace it.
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
    // SQLite ends the transaction by itself after some errors, a full disk among them, and a
    // ROLLBACK without a transaction is an error. Autocommit is 0 only while a transaction is
    // open.
    if (sqlite3_get_autocommit(db_) == 0) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
}

// Closes every row with no end, whoever is writing it, so it may run only while no session is
// being recorded. The seconds are counted afresh from their table, and `ended_utc_ms` stays NULL
// because the real end is unknown. Returns how many sessions were closed; 0 is a success too.
std::optional<int> Store::closeOpenSessions(Error& error) {
    Bound s = statements_->prepare(
        "UPDATE sessions SET ended = 'interrupted', "
        "seconds = (SELECT count(*) FROM seconds WHERE seconds.session_id = sessions.id) "
        "WHERE ended IS NULL",
        true, error);
    if (!s || !statements_->run(s, true, error)) return std::nullopt;
    return sqlite3_changes(db_);
}

// `ended` is left out and so is NULL, which makes the new session an open one, and `seconds`
// starts at its default of 0. The returned id ties all later rows to the session and is not given
// out again after a deletion.
std::optional<std::int64_t> Store::insertSession(const SessionStart& start, Error& error) {
    Bound s = statements_->prepare("INSERT INTO sessions(started_utc_ms, utc_offset_s, settings) VALUES(?, ?, ?)", true,
                                   error);
    if (!s) return std::nullopt;
    s.bind(1, start.startedUtcMs);
    s.bind(2, static_cast<std::int64_t>(start.utcOffsetSeconds));
    s.bindText(3, start.settingsText);
    if (!statements_->run(s, true, error)) return std::nullopt;
    // Kept by SQLite for each connection, so inserts by another process do not change it.
    return sqlite3_last_insert_rowid(db_);
}

// Writes the second's row but leaves the session's own count alone: the caller adds that with
// addSeconds, in the same transaction if the two are to agree. The primary key refuses a second
// number the session already has.
bool Store::insertSecond(std::int64_t session, std::int32_t second, std::int64_t rawOffset, const SecondValues& v,
                         Error& error) {
    static const std::string sql = secondsInsertSql();
    Bound s = statements_->prepare(sql, true, error);
    if (!s) return false;
    constexpr auto& c = kSecondColumns;
    // "seq" is column 0 and so parameter 2; "level100" is column 3 and so parameter 5.
    constexpr int p = 2;  // parameter of the first column: session_id is 1
    s.bind(1, session);
    s.bind(p + c["seq"], static_cast<std::int64_t>(second));
    s.bind(p + c["sample_index"], static_cast<std::int64_t>(v.sampleIndex));
    s.bind(p + c["raw_offset"], rawOffset);
    // Without a level the four parameters stay unbound, and an unbound parameter is NULL. The same
    // cached statement serves each second, so this works only because Bound clears the values of
    // the one before.
    if (v.hasLevel) {
        s.bind(p + c["level100"], static_cast<std::int64_t>(v.level100));
        s.bind(p + c["level200"], static_cast<std::int64_t>(v.level200));
        s.bind(p + c["distraction"], static_cast<std::int64_t>(v.distraction));
        s.bind(p + c["sinking"], static_cast<std::int64_t>(v.sinking));
    }  // otherwise NULL: the second had no level
    s.bind(p + c["poor_signal"], static_cast<std::int64_t>(v.poorSignal));
    for (int b = 0; b < kBandCount; ++b) {
        s.bind(p + c["delta_power"] + b, static_cast<double>(v.bandPower[static_cast<std::size_t>(b)]));
        s.bind(p + c["delta_ratio"] + b, static_cast<double>(v.bandRatio[static_cast<std::size_t>(b)]));
    }
    return statements_->run(s, true, error);
}

// Adds to the count instead of setting it, so one call can cover a batch: 50 kept seconds and a
// count of 10 give 60. It fails when the session's row is gone.
bool Store::addSeconds(std::int64_t session, std::int32_t count, Error& error) {
    Bound s = statements_->prepare("UPDATE sessions SET seconds = seconds + ? WHERE id = ?", true, error);
    if (!s) return false;
    s.bind(1, static_cast<std::int64_t>(count));
    s.bind(2, session);
    return statements_->run(s, true, error) && changedSession(session, error);
}

// The unique index on session and block makes REPLACE work on the block number: writing a block
// again puts the new samples in place of the old ones. rawSamples joins the blocks by that number,
// so the caller has to count them in the order of the signal.
bool Store::insertRawBlock(std::int64_t session, std::int64_t block, const std::int16_t* samples, std::size_t count,
                           Error& error) {
    Bound s = statements_->prepare("INSERT OR REPLACE INTO raw_samples(session_id, block, samples) VALUES(?, ?, ?)",
                                   true, error);
    if (!s) return false;
    // Little-endian 16-bit values, whatever the machine.
    std::vector<unsigned char> bytes(count * 2);
    // The sample -2 is 0xFFFE and is stored as the bytes FE FF. Going through the unsigned type
    // keeps the sign bit out of the shift.
    for (std::size_t i = 0; i < count; ++i) {
        const auto u = static_cast<std::uint16_t>(samples[i]);
        bytes[2 * i] = static_cast<unsigned char>(u & 0xFF);
        bytes[2 * i + 1] = static_cast<unsigned char>(u >> 8);
    }
    s.bind(1, session);
    s.bind(2, block);
    s.bindBlob(3, bytes.data(), static_cast<int>(bytes.size()));
    return statements_->run(s, true, error);
}

// The event's number is worked out inside the INSERT: 1 for a session's first event, otherwise one
// more than the highest so far. Numbered parameters let the session id be bound once and used
// twice. The kind is kept as a word, so the enumeration's values are not part of the file format.
bool Store::insertEvent(std::int64_t session, const StoredEvent& event, Error& error) {
    Bound s = statements_->prepare(
        "INSERT INTO events(session_id, seq, kind, at_utc_ms, after_second, raw_offset) "
        "VALUES(?1, (SELECT coalesce(max(seq), 0) + 1 FROM events WHERE session_id = ?1), ?2, ?3, ?4, ?5)",
        true, error);
    if (!s) return false;
    s.bind(1, session);
    s.bindText(2, eventKindCode(event.kind));
    s.bind(3, event.atUtcMs);
    s.bind(4, static_cast<std::int64_t>(event.afterSecond));
    s.bind(5, event.rawOffset);
    return statements_->run(s, true, error);
}

// Writes the end values to the session's row and then one row for each band. These are separate
// statements, so without a transaction around the call a failure in between would leave an ended
// session with bands missing. Calling it again overwrites the earlier values. Once `ended` is set,
// the trigger lets the session be deleted.
bool Store::finishSession(std::int64_t session, const SessionEnd& end, std::int64_t endedUtcMs, Error& error) {
    {
        // The inner scope resets this statement before the band rows are written.
        Bound s = statements_->prepare(
            "UPDATE sessions SET ended = ?, ended_utc_ms = ?, session_seconds = ?, session_clock = ?, "
            "mean_level100 = ?, mean_level200 = ?, max_level100 = ?, max_level200 = ?, "
            "meditation_seconds = ?, above90_seconds = ?, max_solid60 = ?, mst50 = ?, mst70 = ?, "
            "mst80 = ?, mst90 = ?, mst100 = ?, mean_distraction = ?, max_distraction = ?, "
            "mean_sinking = ?, max_sinking = ?, status = ?, advice = ? WHERE id = ?",
            true, error);
        if (!s) return false;
        s.bindText(1, endReasonCode(end.reason));
        s.bind(2, endedUtcMs);
        // Must follow the order of the columns in the UPDATE above, which nothing checks: two
        // swapped entries would land in each other's columns. The 18 values take parameters 3 to
        // 20, then come status at 21, advice at 22 and the session id at 23.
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
        if (!statements_->run(s, true, error) || !changedSession(session, error)) return false;
    }
    Bound b = statements_->prepare(
        "INSERT OR REPLACE INTO session_bands(session_id, band, mean_ratio, mean_power, max_power) "
        "VALUES(?, ?, ?, ?, ?)",
        true, error);
    if (!b) return false;
    // One statement serves all the bands, each round setting all five parameters anew.
    for (int band = 0; band < kBandCount; ++band) {
        const auto i = static_cast<std::size_t>(band);
        b.bind(1, session);
        b.bind(2, static_cast<std::int64_t>(band));
        b.bind(3, static_cast<double>(end.bandMeanRatio[i]));
        b.bind(4, static_cast<std::int64_t>(end.bandMeanPower[i]));
        b.bind(5, static_cast<std::int64_t>(end.bandMaxPower[i]));
        if (!statements_->run(b, true, error)) return false;
        // SQLite refuses to bind values to a statement that has been stepped and not reset, and
        // the Bound resets it only after the loop.
        sqlite3_reset(b.get());
    }
    return true;
}

// Closes one session without end values, so readers get none for it. Unlike closeOpenSessions it
// knows the time of the end and keeps it. The condition on `ended` protects a finished session
// from being overwritten; in that case no row changes and the call fails with NoSuchSession.
bool Store::interruptSession(std::int64_t session, std::int64_t endedUtcMs, Error& error) {
    Bound s = statements_->prepare(
        "UPDATE sessions SET ended = 'interrupted', ended_utc_ms = ?, "
        "seconds = (SELECT count(*) FROM seconds WHERE seconds.session_id = sessions.id) "
        "WHERE id = ? AND ended IS NULL",
        true, error);
    if (!s) return false;
    s.bind(1, endedUtcMs);
    s.bind(2, session);
    return statements_->run(s, true, error) && changedSession(session, error);
}

// An update of a session's row that changed nothing: the row is gone (or was closed by another).
bool Store::changedSession(std::int64_t session, Error& error) {
    // Reports on the connection's latest INSERT, UPDATE or DELETE, so it must directly follow the
    // update it judges. SQLite counts matched rows even when their values stay the same, so adding
    // 0 seconds still passes.
    if (sqlite3_changes(db_) > 0) return true;
    error = makeError(file_, Problem::NoSuchSession, "session " + std::to_string(session) + " is no longer there");
    return false;
}

// ---- Reading ----

std::optional<std::vector<SessionSummary>> Store::listSessions(Error& error) {
    // Newest first; the id settles the order of sessions with the same start time.
    static const std::string sql =
        "SELECT " + kSessionColumns.list() + " FROM sessions ORDER BY started_utc_ms DESC, id DESC";
    Bound s = statements_->prepare(sql, false, error);
    if (!s) return std::nullopt;
    std::vector<SessionSummary> out;
    // If reading fails partway, the rows gathered so far are dropped, so a caller never takes part
    // of the list for the whole.
    if (!statements_->eachRow(s, false, error, [&](const Row& row) { out.push_back(readSummary(row)); })) {
        return std::nullopt;
    }
    return out;
}

// Reads the session's row first and its bands in a second query, needed only when there are end
// values. An id without a row is an error here, whereas seconds, rawSamples and events answer an
// unknown id with an empty list.
std::optional<SessionRecord> Store::session(std::int64_t id, Error& error) {
    static const std::string sql = "SELECT " + kSessionColumns.list() + " FROM sessions WHERE id = ?";
    std::optional<SessionRecord> record;
    {
        Bound s = statements_->prepare(sql, false, error);
        if (!s) return std::nullopt;
        s.bind(1, id);
        const bool read = statements_->eachRow(s, false, error, [&](const Row& row) {
            constexpr auto& c = kSessionColumns;
            record.emplace();
            record->summary = readSummary(row);
            record->settingsText = row.text(c["settings"]);
            if (!row.isNull(c["ended_utc_ms"])) record->endedUtcMs = row.int64(c["ended_utc_ms"]);
            record->end = readEnd(row, record->summary);
        });
        if (!read) return std::nullopt;
    }
    // The query succeeded but its callback never ran, which means there is no such row.
    if (!record) {
        error = makeError(file_, Problem::NoSuchSession, "session " + std::to_string(id));
        return std::nullopt;
    }
    if (record->end) {
        static const std::string bands = "SELECT " + kBandColumns.list() + " FROM session_bands WHERE session_id = ?";
        Bound b = statements_->prepare(bands, false, error);
        if (!b) return std::nullopt;
        b.bind(1, id);
        SessionEnd& end = *record->end;
        const bool read = statements_->eachRow(b, false, error, [&](const Row& row) {
            constexpr auto& c = kBandColumns;
            const std::int64_t band = row.int64(c["band"]);
            // The number comes from the file and is about to index arrays of eight, so a row
            // outside 0 to 7 is skipped. A band without a row keeps its zeros.
            if (band < 0 || band >= kBandCount) return;
            const auto i = static_cast<std::size_t>(band);
            end.bandMeanRatio[i] = row.real(c["mean_ratio"]);
            end.bandMeanPower[i] = row.int32(c["mean_power"]);
            end.bandMaxPower[i] = row.int32(c["max_power"]);
        });
        if (!read) return std::nullopt;
    }
    return record;
}

// Returns the seconds by their number in the session, not by sampleIndex, which can start again
// within a session.
std::optional<std::vector<StoredSecond>> Store::seconds(std::int64_t id, Error& error) {
    static const std::string sql =
        "SELECT " + kSecondColumns.list() + " FROM seconds WHERE session_id = ? ORDER BY seq";
    Bound s = statements_->prepare(sql, false, error);
    if (!s) return std::nullopt;
    s.bind(1, id);
    std::vector<StoredSecond> out;
    if (!statements_->eachRow(s, false, error, [&](const Row& row) { out.push_back(readSecond(row)); })) {
        return std::nullopt;
    }
    return out;
}

// Joins the session's blocks into one signal in block order and turns the stored bytes back into
// the machine's own 16-bit values.
std::optional<std::vector<std::int16_t>> Store::rawSamples(std::int64_t id, Error& error) {
    Bound s = statements_->prepare("SELECT samples FROM raw_samples WHERE session_id = ? ORDER BY block", false, error);
    if (!s) return std::nullopt;
    s.bind(1, id);
    std::vector<std::int16_t> out;
    const bool read = statements_->eachRow(s, false, error, [&](const Row& row) {
        // Points into SQLite's memory and is decoded completely before the callback returns.
        const std::string_view bytes = row.blob(0);
        // Room for about an hour more at a time: growing by one block each time would copy the
        // whole signal at every block.
        if (out.capacity() < out.size() + bytes.size() / 2) {
            // The extra room is 3600 x 512 = 1,843,200 samples, about 3.7 MB.
            out.reserve(out.size() + bytes.size() / 2 + 3600 * kRawSampleRate);
        }
        // Written as i + 1 < size so that an odd last byte is left out and an empty blob gives
        // nothing: 5 bytes make 2 samples.
        for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
            const auto low = static_cast<unsigned char>(bytes[i]);
            const auto high = static_cast<unsigned char>(bytes[i + 1]);
            // Reverses insertRawBlock: FE FF becomes 0xFFFE, which is -2 as a signed value.
            out.push_back(static_cast<std::int16_t>(static_cast<std::uint16_t>(low | (high << 8))));
        }
    });
    if (!read) return std::nullopt;
    return out;
}

// Ordered by the number given at insertion and not by time, so a clock set back during the session
// does not shuffle the events.
std::optional<std::vector<StoredEvent>> Store::events(std::int64_t id, Error& error) {
    static const std::string sql = "SELECT " + kEventColumns.list() + " FROM events WHERE session_id = ? ORDER BY seq";
    Bound s = statements_->prepare(sql, false, error);
    if (!s) return std::nullopt;
    s.bind(1, id);
    std::vector<StoredEvent> out;
    const bool read = statements_->eachRow(s, false, error, [&](const Row& row) {
        constexpr auto& c = kEventColumns;
        const auto kind = eventKindFromCode(row.text(c["kind"]));
        if (!kind) return;  // a kind this program does not know
        StoredEvent event;
        event.kind = *kind;
        event.atUtcMs = row.int64(c["at_utc_ms"]);
        event.afterSecond = row.int32(c["after_second"]);
        event.rawOffset = row.int64(c["raw_offset"]);
        out.push_back(event);
    });
    if (!read) return std::nullopt;
    return out;
}

std::optional<std::vector<DayStats>> Store::dailyStats(int days, std::int64_t nowUtcMs, std::int32_t nowOffsetSeconds,
                                                       Error& error) {
    // The inner SELECT gives each session a local day number: a start 84600 s after the epoch
    // (23:30 UTC) with an offset of 3600 s is 88200 / 86400 = 1, so it belongs to 1970-01-02. The
    // two CASE sums leave out sessions without a mean level, which still count in sessions and
    // seconds. With 600 s at level 60 and 300 s at level 30 the day's mean is 45000 / 900 = 50.
    // Days without a session get no row.
    Bound s = statements_->prepare(
        "SELECT date(day * 86400, 'unixepoch') AS date, count(*) AS sessions, sum(seconds) AS seconds, "
        "sum(CASE WHEN mean_level100 IS NOT NULL THEN mean_level100 * seconds END) AS weighted, "
        "sum(CASE WHEN mean_level100 IS NOT NULL THEN seconds END) AS weight "
        "FROM (SELECT ((started_utc_ms / 1000) + utc_offset_s) / 86400 AS day, seconds, "
        "mean_level100 FROM sessions) WHERE day BETWEEN ? AND ? GROUP BY day ORDER BY day",
        false, error);
    if (!s) return std::nullopt;
    // Has to repeat the SELECT's order by hand; the compiler checks the names used below against
    // this list, but not the list against the SQL.
    constexpr auto c = columns("date", "sessions", "seconds", "weighted", "weight");  // as the SELECT names them
    // The same whole-number arithmetic as in the query, with the caller's time and offset, so both
    // sides count days alike.
    const std::int64_t today = (nowUtcMs / 1000 + nowOffsetSeconds) / 86400;
    // Both ends are included: 7 days run from today - 6 to today. A count of zero or less is taken
    // as 1.
    s.bind(1, today - std::max(days, 1) + 1);
    s.bind(2, today);
    std::vector<DayStats> out;
    const bool read = statements_->eachRow(s, false, error, [&](const Row& row) {
        DayStats day;
        day.date = row.text(c["date"]);
        day.sessions = row.int32(c["sessions"]);
        day.seconds = row.int32(c["seconds"]);
        const double weight = row.number(c["weight"]);
        // `weighted` is NULL when none of the day's sessions has a mean level. The test of the
        // weight avoids a division by zero when those that have one kept no seconds.
        if (!row.isNull(c["weighted"]) && weight > 0.0) day.meanLevel100 = row.number(c["weighted"]) / weight;
        out.push_back(day);
    });
    if (!read) return std::nullopt;
    return out;
}

// Removes the session's rows from all five tables or from none. The tables declare no foreign
// keys, so a new table that holds session rows needs its own DELETE in this list. As it begins its
// own transaction, it cannot be called between begin and commit.
bool Store::deleteSession(std::int64_t id, Error& error) {
    if (!begin(error)) return false;
    // The session's row first: a session being written is refused there, before anything else goes.
    static constexpr const char* kDeletes[] = {
        "DELETE FROM sessions WHERE id = ?",
        "DELETE FROM seconds WHERE session_id = ?",
        "DELETE FROM raw_samples WHERE session_id = ?",
        "DELETE FROM events WHERE session_id = ?",
        "DELETE FROM session_bands WHERE session_id = ?",
    };
    // -1 means that no DELETE has run yet. Only the count of the first one, on `sessions`, is
    // kept, since it tells whether the session existed.
    int deletedSessions = -1;
    for (const char* sql : kDeletes) {
        Bound s = statements_->prepare(sql, true, error);
        if (s) s.bind(1, id);
        // For a session still being written the trigger stops the first DELETE, and the error
        // comes back as SessionOpen.
        if (!s || !statements_->run(s, true, error)) {
            rollback();
            return false;
        }
        if (deletedSessions < 0) deletedSessions = sqlite3_changes(db_);
    }
    // Without a session row the whole deletion is undone, including any rows the other tables held
    // under that id.
    if (deletedSessions == 0) {
        rollback();
        error = makeError(file_, Problem::NoSuchSession, "session " + std::to_string(id));
        return false;
    }
    return commit(error);
}

// ---- Helpers ----

std::filesystem::path setJournalAside(const std::filesystem::path& file, Error& error) {
    // Close any Store on the file before calling this: a rename does not disturb open files, so
    // that Store would go on writing to the renamed one. Returns the new path, or an empty path on
    // failure.
    error = {};
    std::error_code ec;
    // With no file to move the path is empty as well, but `error` stays clear; a caller tells the
    // two cases apart by the error.
    if (!std::filesystem::exists(file, ec)) return {};
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
    const std::string base = file.string() + ".damaged-" + stamp;
    // The stamp is exact only to the second, so a second file set aside within it would meet a
    // taken name. Later attempts add "-2", "-3" and so on up to "-999".
    for (int attempt = 1; attempt < 1000; ++attempt) {
        const std::string target = attempt == 1 ? base : base + "-" + std::to_string(attempt);
        // Never replaces an existing file.
        if (::renameat2(AT_FDCWD, file.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) {
            // The -wal file can hold commits that have not reached the main file yet, and SQLite
            // finds it only by the main file's name plus the suffix. It therefore gets the same
            // new name, which also keeps it from lying beside a new journal it does not belong to.
            for (const char* suffix : {"-wal", "-shm"}) {
                const std::string from = file.string() + suffix;
                if (std::filesystem::exists(from, ec)) {
                    ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, (target + suffix).c_str(), RENAME_NOREPLACE);
                }
            }
            return target;
        }
        // Only a taken name is worth another attempt; any other failure would come back with the
        // next name as well.
        if (errno != EEXIST) {
            // Kept at once, because later library calls may change errno.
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

// Asks for the offset at the given moment and not the present one, so a time in summer gets its
// summer offset even when asked in winter. East of Greenwich is positive: two hours ahead of UTC
// gives 7200.
std::int32_t localUtcOffsetSeconds(std::int64_t utcMs) {
    const std::time_t t = static_cast<std::time_t>(utcMs / 1000);
    std::tm local{};
    localtime_r(&t, &local);
    return static_cast<std::int32_t>(local.tm_gmtoff);
}

// Uses the wall clock, which can jump when the system time is set, so the difference of two calls
// is no reliable measure of elapsed time.
std::int64_t nowUtcMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

}  // namespace stillpoint::journal
