// The journal store against real SQLite files: a full round trip, the migration of an older file,
// and every kind of file that must be reported and left exactly as it was.
#include <sqlite3.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "journal_store.h"
#include "journal_test_support.h"

namespace stillpoint::journal_test {
using namespace stillpoint::journal;

namespace {

using test_support::TempFolder;

// Gives the first column of the first row. A statement that does not compile or returns no row
// gives -1, so a misspelt table cannot pass where a test expects a count of 0.
std::int64_t queryInt(sqlite3* db, const char* sql) {
    sqlite3_stmt* s = nullptr;
    std::int64_t v = -1;
    if (sqlite3_prepare_v2(db, sql, -1, &s, nullptr) == SQLITE_OK && sqlite3_step(s) == SQLITE_ROW) {
        v = sqlite3_column_int64(s, 0);
    }
    // Finalizing a null statement does nothing, so the path where prepare failed needs no branch
    // of its own.
    sqlite3_finalize(s);
    return v;
}

// The text counterpart of queryInt: a failed statement, no row and SQL NULL all give an empty
// string, so a test should compare with a text that is not empty.
std::string queryText(sqlite3* db, const char* sql) {
    sqlite3_stmt* s = nullptr;
    std::string v;
    if (sqlite3_prepare_v2(db, sql, -1, &s, nullptr) == SQLITE_OK && sqlite3_step(s) == SQLITE_ROW) {
        // The pointer belongs to the statement and dies with sqlite3_finalize, so the text is
        // copied into v before that call.
        const unsigned char* t = sqlite3_column_text(s, 0);
        if (t != nullptr) v = reinterpret_cast<const char*>(t);
    }
    sqlite3_finalize(s);
    return v;
}

// Writes one session through the store as the writer does.
std::int64_t writeSession(Store& store, const SessionStart& start, int seconds, int rawSamples,
                          std::optional<SessionEnd> end) {
    // Everything down to the commit is one transaction. The checks are EXPECT and not ASSERT
    // because ASSERT returns without a value, which a function that returns the id cannot do.
    Error e;
    EXPECT_TRUE(store.begin(e)) << e.message;
    // 0 stands for a failed insert here; the next line turns it into a test failure.
    const std::int64_t id = store.insertSession(start, e).value_or(0);
    EXPECT_NE(id, 0) << e.message;
    for (int n = 1; n <= seconds; ++n) {
        // Seconds count from 1 and each covers 512 samples, so second 1 starts at offset 0 and
        // second 30 at 14848. The offsets follow n alone, not rawSamples: a session written with 0
        // samples has the same ones.
        EXPECT_TRUE(store.insertSecond(id, n, static_cast<std::int64_t>(n - 1) * 512, secondNumber(n), e)) << e.message;
    }
    // The count in the session row is kept apart from the rows of seconds and has to be raised by
    // hand. A later test uses this to make the two disagree.
    EXPECT_TRUE(store.addSeconds(id, seconds, e));
    std::vector<std::int16_t> raw(static_cast<std::size_t>(rawSamples));
    // A ramp from -20000 in steps of 37, so both signs occur and neighbours differ. With 1300
    // samples it ends at 1299 * 37 - 20000 = 28063; from about 1427 samples on it would no longer
    // fit in 16 bits.
    for (int i = 0; i < rawSamples; ++i) raw[static_cast<std::size_t>(i)] = static_cast<std::int16_t>(i * 37 - 20000);
    // Cuts the signal into blocks numbered from 0, the last one as short as it comes: 1300 samples
    // give 512, 512 and 276. With 0 samples no block is written.
    for (int b = 0; b * 512 < rawSamples; ++b) {
        const int n = std::min(512, rawSamples - b * 512);
        EXPECT_TRUE(store.insertRawBlock(id, b, raw.data() + b * 512, static_cast<std::size_t>(n), e));
    }
    // The two events are fixed and do not depend on the length of the session: even a session of 2
    // seconds gets a pause after second 5. Tests that count events rely on these two.
    EXPECT_TRUE(store.insertEvent(id, {EventKind::Pause, start.startedUtcMs + 5000, 5, 2560}, e));
    EXPECT_TRUE(store.insertEvent(id, {EventKind::Resume, start.startedUtcMs + 9000, 5, 4000}, e));
    // Without end values the row stays open, as a writer that went away in the middle of a session
    // leaves it.
    if (end) EXPECT_TRUE(store.finishSession(id, *end, start.startedUtcMs + seconds * 1000, e)) << e.message;
    EXPECT_TRUE(store.commit(e)) << e.message;
    return id;
}

TEST(JournalStore, RoundTripKeepsEveryValue) {
    TempFolder dir;
    Error e;
    auto store = Store::open(dir / kJournalFileName, Store::Mode::Write, e);
    ASSERT_TRUE(store) << e.message;
    const SessionEnd end = endValues(EndReason::Timer, 30);
    // The negative offset (five hours behind UTC) shows that the sign is kept, and 1300 samples
    // leave a last block that is not full.
    const std::int64_t id = writeSession(*store, startAt(kSomeMorningUtcMs, -18000), 30, 1300, end);
    // Closes the first connection, so that what follows can only come from the file and not from
    // anything the store held in memory.
    store.reset();

    // A new connection reads what the first one wrote.
    store = Store::open(dir / kJournalFileName, Store::Mode::Read, e);
    ASSERT_TRUE(store) << e.message;
    const auto record = store->session(id, e);
    ASSERT_TRUE(record) << e.message;
    EXPECT_EQ(record->summary.startedUtcMs, kSomeMorningUtcMs);
    EXPECT_EQ(record->summary.utcOffsetSeconds, -18000);
    EXPECT_EQ(record->summary.seconds, 30);
    EXPECT_EQ(record->summary.ended, EndReason::Timer);
    // Thirty digits are more than a 64-bit integer holds, so this comes back whole only if it is
    // stored and read as text.
    EXPECT_EQ(record->settingsText, "300101100000000023100000110000");
    // The end values are optional and apart from the summary: a session closed as interrupted has
    // a reason in its summary but no end values.
    ASSERT_TRUE(record->end.has_value());
    const SessionEnd& got = *record->end;
    EXPECT_EQ(got.sessionSeconds, end.sessionSeconds);
    EXPECT_EQ(got.sessionClock, end.sessionClock);
    EXPECT_EQ(got.meanLevel100, end.meanLevel100);
    EXPECT_EQ(got.meanLevel200, end.meanLevel200);
    EXPECT_EQ(got.maxLevel100, end.maxLevel100);
    EXPECT_EQ(got.maxLevel200, end.maxLevel200);
    EXPECT_EQ(got.meditationSeconds, end.meditationSeconds);
    EXPECT_EQ(got.above90Seconds, end.above90Seconds);
    EXPECT_EQ(got.maxSolid60, end.maxSolid60);
    EXPECT_EQ(got.mst50, end.mst50);
    EXPECT_EQ(got.mst70, end.mst70);
    EXPECT_EQ(got.mst80, end.mst80);
    EXPECT_EQ(got.mst90, end.mst90);
    EXPECT_EQ(got.mst100, end.mst100);
    EXPECT_EQ(got.meanDistraction, end.meanDistraction);
    EXPECT_EQ(got.maxDistraction, end.maxDistraction);
    EXPECT_EQ(got.meanSinking, end.meanSinking);
    EXPECT_EQ(got.maxSinking, end.maxSinking);
    EXPECT_EQ(got.bandMeanRatio, end.bandMeanRatio);
    EXPECT_EQ(got.bandMeanPower, end.bandMeanPower);
    EXPECT_EQ(got.bandMaxPower, end.bandMaxPower);
    EXPECT_EQ(got.status, end.status);
    EXPECT_EQ(got.advice, end.advice);

    const auto seconds = store->seconds(id, e);
    ASSERT_TRUE(seconds);
    ASSERT_EQ(seconds->size(), 30U);
    for (int n = 1; n <= 30; ++n) {
        // Adds the number of the second to each failure message inside the loop.
        SCOPED_TRACE(n);
        const StoredSecond& s = (*seconds)[static_cast<std::size_t>(n - 1)];
        const SecondValues want = secondNumber(n);
        EXPECT_EQ(s.second, n);
        EXPECT_EQ(s.rawOffset, (n - 1) * 512);
        EXPECT_EQ(s.values.sampleIndex, want.sampleIndex);
        EXPECT_EQ(s.values.hasLevel, want.hasLevel);
        // A second without a level has nothing meaningful in these four fields, so they are
        // compared only when the level is there; the signal and band values below are compared for
        // each second.
        if (want.hasLevel) {
            EXPECT_EQ(s.values.level100, want.level100);
            EXPECT_EQ(s.values.level200, want.level200);
            EXPECT_EQ(s.values.distraction, want.distraction);
            EXPECT_EQ(s.values.sinking, want.sinking);
        }
        EXPECT_EQ(s.values.poorSignal, want.poorSignal);
        EXPECT_EQ(s.values.bandPower, want.bandPower);
        // Exact comparison is right here: SQLite keeps a REAL as a double, each float fits in a
        // double without rounding, and converting back gives the same float.
        EXPECT_EQ(s.values.bandRatio, want.bandRatio);  // single precision survives exactly
    }

    const auto raw = store->rawSamples(id, e);
    ASSERT_TRUE(raw);
    ASSERT_EQ(raw->size(), 1300U);
    // ASSERT ends the test at the first wrong sample; EXPECT could print 1300 failures for a
    // single shifted block.
    for (int i = 0; i < 1300; ++i)
        ASSERT_EQ((*raw)[static_cast<std::size_t>(i)], static_cast<std::int16_t>(i * 37 - 20000)) << i;

    const auto events = store->events(id, e);
    ASSERT_TRUE(events);
    ASSERT_EQ(events->size(), 2U);
    EXPECT_EQ((*events)[0].kind, EventKind::Pause);
    EXPECT_EQ((*events)[0].rawOffset, 2560);
    EXPECT_EQ((*events)[1].kind, EventKind::Resume);
    // The time of an event is kept as absolute UTC milliseconds, not as a distance from the start
    // of the session.
    EXPECT_EQ((*events)[1].atUtcMs, kSomeMorningUtcMs + 9000);
}

TEST(JournalStore, RawSamplesAreLittleEndianSixteenBitBlobs) {
    TempFolder dir;
    Error e;
    auto store = Store::open(dir / kJournalFileName, Store::Mode::Write, e);
    ASSERT_TRUE(store);
    ASSERT_TRUE(store->begin(e));
    const std::int64_t id = store->insertSession(startAt(kSomeMorningUtcMs), e).value_or(0);
    // Values whose two bytes differ, with both ends of the range. -2 is FFFE and is stored as FE
    // FF, 0x1234 as 34 12, -32768 (8000) as 00 80, and 32767 (7FFF) as FF 7F.
    const std::int16_t samples[] = {1, -2, 0x1234, -32768, 32767};
    ASSERT_TRUE(store->insertRawBlock(id, 0, samples, 5, e));
    ASSERT_TRUE(store->commit(e));
    // SQLite's hex() shows the stored bytes in order, so this pins the file format itself; reading
    // back through rawSamples could not notice a byte order that is swapped both ways.
    EXPECT_EQ(queryText(store->connection(), "SELECT hex(samples) FROM raw_samples"), "0100FEFF34120080FF7F");
}

TEST(JournalStore, ListIsNewestFirstAndDeleteRemovesEverythingOfOneClosedSession) {
    TempFolder dir;
    Error e;
    auto store = Store::open(dir / kJournalFileName, Store::Mode::Write, e);
    ASSERT_TRUE(store);
    const std::int64_t day = 86400000;
    // The sessions are written in the order oldest, newest, middle, so a list sorted by id would
    // differ from one sorted by start time and the test would notice.
    const std::int64_t older =
        writeSession(*store, startAt(kSomeMorningUtcMs - day), 3, 600, endValues(EndReason::Stop, 3));
    const std::int64_t newest =
        writeSession(*store, startAt(kSomeMorningUtcMs + day), 4, 600, endValues(EndReason::StopRule, 4));
    // No end values: this one stays open and is the session whose deletion must first be refused.
    const std::int64_t middle = writeSession(*store, startAt(kSomeMorningUtcMs), 5, 600, std::nullopt);

    auto list = store->listSessions(e);
    ASSERT_TRUE(list);
    ASSERT_EQ(list->size(), 3U);
    EXPECT_EQ((*list)[0].id, newest);
    EXPECT_EQ((*list)[1].id, middle);
    EXPECT_EQ((*list)[2].id, older);
    EXPECT_FALSE((*list)[1].ended.has_value());  // still open
    EXPECT_FALSE((*list)[1].meanLevel100.has_value());
    EXPECT_EQ((*list)[0].meanLevel100, 63);

    // The open session is being written: it stays, whole.
    EXPECT_FALSE(store->deleteSession(middle, e));
    EXPECT_EQ(e.problem, Problem::SessionOpen) << e.message;
    EXPECT_EQ(store->listSessions(e)->size(), 3U);
    // A refused deletion must not have removed part of the session before it failed, so its
    // seconds are counted as well as the rows of the list.
    EXPECT_EQ(store->seconds(middle, e)->size(), 5U);
    ASSERT_TRUE(store->begin(e));
    // Closing the session as interrupted is what makes it deletable; the same deleteSession call
    // succeeds a few lines below.
    ASSERT_TRUE(store->interruptSession(middle, kSomeMorningUtcMs + 5000, e));
    ASSERT_TRUE(store->commit(e));

    ASSERT_TRUE(store->deleteSession(middle, e)) << e.message;
    list = store->listSessions(e);
    ASSERT_EQ(list->size(), 2U);
    sqlite3* db = store->connection();
    // Each of these tables holds rows under a session_id of its own, so a deletion has to reach
    // all of them. Rows left behind would belong to no session in the list.
    for (const char* table : {"seconds", "raw_samples", "events", "session_bands"}) {
        const std::string sql =
            std::string("SELECT count(*) FROM ") + table + " WHERE session_id = " + std::to_string(middle);
        EXPECT_EQ(queryInt(db, sql.c_str()), 0) << table;
    }
    // The neighbour keeps its 3 seconds: the deletion goes by session and does not empty the
    // table.
    EXPECT_EQ(queryInt(db, ("SELECT count(*) FROM seconds WHERE session_id = " + std::to_string(older)).c_str()), 3);

    // Deleting the same id again is an error with its own problem, not a silent success, and
    // reading it reports the same.
    EXPECT_FALSE(store->deleteSession(middle, e));
    EXPECT_EQ(e.problem, Problem::NoSuchSession);
    EXPECT_FALSE(store->session(middle, e));
    EXPECT_EQ(e.problem, Problem::NoSuchSession);
}

TEST(JournalStore, OpeningClosesOpenSessionsAsInterruptedWithTheirSeconds) {
    TempFolder dir;
    Error e;
    auto store = Store::open(dir / kJournalFileName, Store::Mode::Write, e);
    ASSERT_TRUE(store);
    const std::int64_t open = writeSession(*store, startAt(kSomeMorningUtcMs), 12, 0, std::nullopt);
    // The count of a crashed writer may lag behind its seconds; the seconds themselves count.
    ASSERT_TRUE(store->begin(e));
    // The row now says 12 - 5 = 7 seconds while 12 rows of seconds exist.
    ASSERT_TRUE(store->addSeconds(open, -5, e));
    ASSERT_TRUE(store->commit(e));
    ASSERT_TRUE(store->begin(e));
    // Returns how many sessions it closed. It runs inside the caller's transaction, like the other
    // writes.
    EXPECT_EQ(store->closeOpenSessions(e), 1);
    ASSERT_TRUE(store->commit(e));
    const auto record = store->session(open, e);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->summary.ended, EndReason::Interrupted);
    // 12 and not 7: closing counts the rows again instead of keeping the number in the session
    // row.
    EXPECT_EQ(record->summary.seconds, 12);
    // Nobody computed end values for this session, so there are none, although it now has an end
    // reason.
    EXPECT_FALSE(record->end.has_value());
}

TEST(JournalStore, DailyStatsUseLocalDatesAndWeighMeansBySeconds) {
    TempFolder dir;
    Error e;
    auto store = Store::open(dir / kJournalFileName, Store::Mode::Write, e);
    ASSERT_TRUE(store);
    // 2025-11-02 23:30 UTC is 2025-11-03 00:30 at UTC+1.
    const std::int64_t lateEvening = 1762126200000;
    // Sets only the mean level that the weighting below is checked with; the other end values are
    // those of endValues.
    auto endWith = [](int seconds, int mean) {
        SessionEnd end = endValues(EndReason::Stop, seconds);
        end.meanLevel100 = mean;
        return end;
    };
    // At UTC+1 the first three sessions start at 00:30, 01:30 and 02:30 on 3 November. By UTC date
    // the first would fall on 2 November and the day would be split in two.
    writeSession(*store, startAt(lateEvening, 3600), 60, 0, endWith(60, 40));
    writeSession(*store, startAt(lateEvening + 3600000, 3600), 180, 0, endWith(180, 80));
    writeSession(*store, startAt(lateEvening + 7200000, 3600), 30, 0, std::nullopt);  // no end values
    // The LL suffix matters: 40 * 86400000 is 3456000000, which is more than a 32-bit int can
    // hold.
    writeSession(*store, startAt(lateEvening - 40 * 86400000LL, 3600), 30, 0, endWith(30, 50));

    // The second argument is the present moment, here one day after the first session, and the
    // third is the UTC offset at which the window of days is reckoned.
    const auto days = store->dailyStats(30, lateEvening + 86400000, 3600, e);
    ASSERT_TRUE(days) << e.message;
    ASSERT_EQ(days->size(), 1U);  // the session 40 days back is outside the 30 days
    EXPECT_EQ((*days)[0].date, "2025-11-03");
    EXPECT_EQ((*days)[0].sessions, 3);
    // 60 + 180 + 30: the session without end values counts in the number of sessions and in the
    // seconds.
    EXPECT_EQ((*days)[0].seconds, 270);
    ASSERT_TRUE((*days)[0].meanLevel100.has_value());
    // (2400 + 14400) / 240 = 70. An unweighted mean would give 60, and dividing by all 270 seconds
    // would give about 62, so the session without a mean must stay out of both sums.
    EXPECT_DOUBLE_EQ(*(*days)[0].meanLevel100, (40.0 * 60 + 80.0 * 180) / 240.0);

    const auto year = store->dailyStats(365, lateEvening + 86400000, 3600, e);
    ASSERT_TRUE(year);
    // Only dates with sessions are listed: a year gives 2 entries, not 365.
    EXPECT_EQ(year->size(), 2U);
}

// The first released layout, as that program wrote it, with one finished session.
void writeVersion1Journal(const std::filesystem::path& file) {
    // Written with plain SQLite and not through the store, because the store would create the
    // present layout. The SQL has to stay as it is when the schema changes, or the migration would
    // no longer be tested against the old form.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    // Compared with what the store now reads, sessions has no status column. The two rows of
    // seconds fill one power and one ratio column and leave the other bands NULL, and there are no
    // raw samples, so the migration also meets gaps.
    const char* sql = R"sql(
CREATE TABLE sessions(id INTEGER PRIMARY KEY, started_utc_ms INTEGER NOT NULL, utc_offset_s INTEGER NOT NULL,
  settings TEXT NOT NULL, seconds INTEGER NOT NULL DEFAULT 0, ended TEXT, ended_utc_ms INTEGER,
  session_seconds INTEGER, session_clock INTEGER, mean_level100 INTEGER, mean_level200 INTEGER,
  max_level100 INTEGER, max_level200 INTEGER, meditation_seconds INTEGER, above90_seconds INTEGER,
  max_solid60 INTEGER, mst50 INTEGER, mst70 INTEGER, mst80 INTEGER, mst90 INTEGER, mst100 INTEGER,
  mean_distraction INTEGER, max_distraction INTEGER, mean_sinking INTEGER, max_sinking INTEGER, advice TEXT);
CREATE TABLE session_bands(session_id INTEGER NOT NULL, band INTEGER NOT NULL, mean_ratio REAL NOT NULL,
  mean_power INTEGER NOT NULL, max_power INTEGER NOT NULL, PRIMARY KEY(session_id, band)) WITHOUT ROWID;
CREATE TABLE seconds(session_id INTEGER NOT NULL, seq INTEGER NOT NULL, sample_index INTEGER NOT NULL,
  raw_offset INTEGER NOT NULL, level100 INTEGER, level200 INTEGER, distraction INTEGER, sinking INTEGER,
  poor_signal INTEGER NOT NULL,
  delta_power REAL, theta_power REAL, alpha1_power REAL, alpha2_power REAL,
  beta1_power REAL, beta2_power REAL, gamma1_power REAL, gamma2_power REAL,
  delta_ratio REAL, theta_ratio REAL, alpha1_ratio REAL, alpha2_ratio REAL,
  beta1_ratio REAL, beta2_ratio REAL, gamma1_ratio REAL, gamma2_ratio REAL,
  PRIMARY KEY(session_id, seq)) WITHOUT ROWID;
CREATE TABLE raw_samples(id INTEGER PRIMARY KEY, session_id INTEGER NOT NULL, block INTEGER NOT NULL,
  samples BLOB NOT NULL);
CREATE UNIQUE INDEX raw_samples_by_session ON raw_samples(session_id, block);
CREATE TABLE events(session_id INTEGER NOT NULL, seq INTEGER NOT NULL, kind TEXT NOT NULL,
  at_utc_ms INTEGER NOT NULL, after_second INTEGER NOT NULL, raw_offset INTEGER NOT NULL,
  PRIMARY KEY(session_id, seq)) WITHOUT ROWID;
PRAGMA application_id = 1397770830;
PRAGMA user_version = 1;
INSERT INTO sessions VALUES(7, 1762067109250, 3600, '300101100000000023100000110000', 2, 'stop', 1762067111250,
  2, 2, 55, 61, 70, 80, 1, 0, 2, 2, 0, 0, 0, 0, 3, 4, 5, 6, 'Insufficient session duration.');
INSERT INTO session_bands VALUES(7, 0, 0.5, 2500, 2600);
INSERT INTO seconds(session_id, seq, sample_index, raw_offset, level100, level200, distraction, sinking, poor_signal,
  delta_power, alpha1_ratio) VALUES(7, 1, 1, 0, 55, 60, 3, 4, 0, 2500.0, 0.59), (7, 2, 2, 512, 56, 62, 3, 4, 0, 2400.0, 0.6);
INSERT INTO events VALUES(7, 1, 'pause', 1762067110250, 1, 512);
)sql";
    char* message = nullptr;
    // sqlite3_exec runs the statements in order and stops at the first that fails. A failed ASSERT
    // leaves only this function; the calling test goes on and then fails on what it finds in the
    // file.
    ASSERT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, &message), SQLITE_OK) << (message ? message : "");
    sqlite3_close(db);
}

TEST(JournalStore, OlderLayoutIsBroughtUpToDateAndKeepsItsSessions) {
    // Both modes must migrate. A reader therefore writes to a journal of an older layout when it
    // opens it.
    for (Store::Mode mode : {Store::Mode::Write, Store::Mode::Read}) {
        SCOPED_TRACE(mode == Store::Mode::Write ? "writer" : "reader");
        TempFolder dir;
        const auto file = dir / kJournalFileName;
        writeVersion1Journal(file);
        Error e;
        auto store = Store::open(file, mode, e);
        ASSERT_TRUE(store) << e.message;
        EXPECT_EQ(queryInt(store->connection(), "PRAGMA user_version"), kSchemaVersion);
        // Session 7 keeps its id, which its seconds, bands and events refer to.
        const auto record = store->session(7, e);
        ASSERT_TRUE(record) << e.message;
        EXPECT_EQ(record->summary.ended, EndReason::Stop);
        ASSERT_TRUE(record->end);
        EXPECT_EQ(record->end->meanLevel100, 55);
        EXPECT_EQ(record->end->advice, "Insufficient session duration.");
        EXPECT_EQ(record->end->status, "");  // the column the older layout did not have
        EXPECT_FLOAT_EQ(record->end->bandMeanRatio[0], 0.5F);
        const auto seconds = store->seconds(7, e);
        ASSERT_TRUE(seconds);
        ASSERT_EQ(seconds->size(), 2U);
        EXPECT_FLOAT_EQ((*seconds)[1].values.bandPower[0], 2400.0F);
        // The bands are indexed in the order of the columns, delta, theta, alpha1 and so on, so
        // alpha1_ratio is index 2 and delta_power index 0.
        EXPECT_FLOAT_EQ((*seconds)[1].values.bandRatio[2], 0.6F);
        const auto events = store->events(7, e);
        ASSERT_TRUE(events);
        EXPECT_EQ(events->size(), 1U);
        // The new column takes values.
        ASSERT_TRUE(store->begin(e));
        SessionEnd end = endValues(EndReason::Stop, 2);
        // Session 7 already has an end. finishSession accepts that and overwrites its values,
        // which is how the added column gets its first text.
        ASSERT_TRUE(store->finishSession(7, end, 1762067111250, e)) << e.message;
        ASSERT_TRUE(store->commit(e));
        EXPECT_EQ(store->session(7, e)->end->status, "Good meditation.");
        // SQLite walks all tables and indexes and answers with the single row "ok" when their
        // structure holds together.
        EXPECT_EQ(queryText(store->connection(), "PRAGMA integrity_check"), "ok");
    }
}

// A deleted session's id is never given to a later one (its seconds would become the new
// session's), in a new journal as in one brought up from the first layout.
TEST(JournalStore, SessionIdsAreNeverGivenOutTwice) {
    // A plain INTEGER PRIMARY KEY, as in the first layout, takes the highest id present plus one,
    // so deleting the newest session would free its id for the next. The migration must end that
    // for old journals too.
    for (bool migrated : {false, true}) {
        SCOPED_TRACE(migrated ? "journal of the first layout" : "new journal");
        TempFolder dir;
        const auto file = dir / kJournalFileName;
        if (migrated) writeVersion1Journal(file);
        Error e;
        auto store = Store::open(file, Store::Mode::Write, e);
        ASSERT_TRUE(store) << e.message;
        const std::int64_t last = writeSession(*store, startAt(kSomeMorningUtcMs), 3, 0, endValues(EndReason::Stop, 3));
        if (migrated) {
            EXPECT_EQ(last, 8);  // after the old journal's session 7
        }
        ASSERT_TRUE(store->deleteSession(last, e)) << e.message;
        // Closing and reopening shows that the highest id ever given is remembered in the file and
        // not just by the connection.
        store.reset();
        store = Store::open(file, Store::Mode::Write, e);
        ASSERT_TRUE(store) << e.message;
        const std::int64_t next = writeSession(*store, startAt(kSomeMorningUtcMs + 60000), 2, 0, std::nullopt);
        EXPECT_GT(next, last);
        // The deleted session had 3 seconds and this one has 2; any row left from the old one
        // under the same id would change the count.
        EXPECT_EQ(store->seconds(next, e)->size(), 2U);
        // The open one cannot be deleted, not even by a statement of another program.
        const std::string sql = "DELETE FROM sessions WHERE id = " + std::to_string(next);
        // Goes around deleteSession on purpose: the database itself must refuse to delete the row
        // of an open session.
        EXPECT_NE(sqlite3_exec(store->connection(), sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
        EXPECT_TRUE(store->session(next, e)) << e.message;
        if (migrated) {
            EXPECT_EQ(store->session(7, e)->end->advice, "Insufficient session duration.");
        }
        EXPECT_EQ(queryText(store->connection(), "PRAGMA integrity_check"), "ok");
    }
}

// The journal holds EEG data: its files are the user's alone, whatever the umask.
TEST(JournalStore, TheWriterCreatesTheJournalForItsOwnerOnly) {
    TempFolder dir;
    const auto file = dir / kJournalFileName;
    // With this mask a file created in the ordinary way would be readable by everyone (0644). The
    // mask belongs to the whole process, so it is put back right after the open.
    const mode_t oldMask = ::umask(0022);
    Error e;
    auto store = Store::open(file, Store::Mode::Write, e);
    ::umask(oldMask);
    ASSERT_TRUE(store) << e.message;
    // The store stays open while the files are looked at: SQLite removes the -wal and -shm files
    // when the last connection closes.
    writeSession(*store, startAt(kSomeMorningUtcMs), 2, 600, std::nullopt);
    for (const std::string suffix : {"", "-wal", "-shm"}) {
        // The word struct is needed because stat is also the name of the function.
        struct stat info {};
        ASSERT_EQ(::stat((file.string() + suffix).c_str(), &info), 0) << suffix;
        EXPECT_EQ(info.st_mode & 0777, 0600U) << suffix;
    }
}

// Files that are not journals this program may write. Each must be reported with its problem, and
// neither writer nor reader may change a byte of it.
struct BadFile {
    // Holds __LINE__ of the table row, so a failure message leads straight to the case that caused
    // it.
    int line;
    const char* name;
    Problem problem;
    // Gets a path in an empty folder and leaves the bad file there. A plain function pointer is
    // enough because the lambdas in the table capture nothing.
    void (*make)(const std::filesystem::path&);
};

// Works on a new file as well as on an existing one, so it can also alter a journal the store has
// just made. It closes the connection, so the bytes on disk are complete when the test reads them.
void makeSqlite(const std::filesystem::path& file, const char* sql) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
}

const BadFile kBadFiles[] = {
    {__LINE__, "text file", Problem::Damaged,
     [](const std::filesystem::path& f) { writeBytes(f, std::string(3000, 'x') + "\nnot a database\n"); }},
    {__LINE__, "database header over garbage", Problem::Damaged,
     [](const std::filesystem::path& f) {
         // The 16-byte mark at the start of each SQLite file ends in a NUL, which a string literal
         // cannot bring along here, so it is pushed separately. The garbage after it makes the
         // file 8192 bytes long.
         std::string bytes = "SQLite format 3";
         bytes.push_back('\0');
         bytes += std::string(8192 - bytes.size(), '\x5A');
         writeBytes(f, bytes);
     }},
    {__LINE__, "journal with its pages torn off", Problem::Damaged,
     [](const std::filesystem::path& f) {
         Error e;
         {
             // The inner braces close the store before its bytes are read back and overwritten.
             auto store = Store::open(f, Store::Mode::Write, e);
             ASSERT_TRUE(store);
             // Leaves write-ahead logging, so the whole content lies in the main file and no -wal
             // file stays beside it to upset the checks of the test.
             sqlite3_exec(store->connection(), "PRAGMA journal_mode = DELETE", nullptr, nullptr, nullptr);
         }
         std::string bytes = fileBytes(f);
         ASSERT_GT(bytes.size(), 1024U);
         // The first 100 bytes are the SQLite file header, which also holds the application id and
         // the user version. They stay, so the file still calls itself a journal while everything
         // behind the header is garbage.
         for (std::size_t i = 100; i < bytes.size(); ++i) bytes[i] = static_cast<char>(0xA5);
         writeBytes(f, bytes);
     }},
    {__LINE__, "another program's database", Problem::Foreign,
     [](const std::filesystem::path& f) {
         // No application id is set, so it is 0; a database that already has tables but no id of
         // ours belongs to someone else.
         makeSqlite(f, "CREATE TABLE notes(id INTEGER, text TEXT); INSERT INTO notes VALUES(1, 'mine');");
     }},
    {__LINE__, "another program's versioned database", Problem::Foreign,
     [](const std::filesystem::path& f) {
         // It has a sessions table and a plausible version number, but the id is another: the id
         // decides whose file it is, not the names of its tables.
         makeSqlite(f, "PRAGMA application_id = 42; PRAGMA user_version = 2; CREATE TABLE sessions(x);");
     }},
    {__LINE__, "journal of a newer version", Problem::Newer,
     [](const std::filesystem::path& f) {
         Error e;
         { ASSERT_TRUE(Store::open(f, Store::Mode::Write, e)); }
         // A complete journal in which only the version is raised. Leaving WAL mode in the same
         // step keeps side files from lying there before the test begins.
         makeSqlite(f, "PRAGMA user_version = 99; PRAGMA journal_mode = DELETE;");
     }},
    {__LINE__, "journal without its tables", Problem::Damaged,
     [](const std::filesystem::path& f) {
         // The right id and a version, but a sessions table with a single column and none of the
         // other tables. The header alone must not be enough to accept a file.
         makeSqlite(f, "PRAGMA application_id = 1397770830; PRAGMA user_version = 3; CREATE TABLE sessions(id);");
     }},
};

TEST(JournalStore, FilesThatAreNotUsableJournalsAreReportedAndLeftAsTheyAre) {
    for (const BadFile& bad : kBadFiles) {
        SCOPED_TRACE(::testing::Message() << "line " << bad.line << ": " << bad.name);
        TempFolder dir;
        const auto file = dir / kJournalFileName;
        bad.make(file);
        const std::string before = fileBytes(file);
        // Both modes try the same file one after the other, and the bytes are compared after both.
        for (Store::Mode mode : {Store::Mode::Write, Store::Mode::Read}) {
            // A new Error for each attempt, so the problem checked below cannot be left over from
            // the one before.
            Error e;
            auto store = Store::open(file, mode, e);
            EXPECT_FALSE(store);
            EXPECT_EQ(e.problem, bad.problem) << e.message;
            EXPECT_FALSE(e.message.empty());
        }
        EXPECT_EQ(fileBytes(file), before);
        // No journal files appeared beside it.
        EXPECT_FALSE(std::filesystem::exists(file.string() + "-wal"));
        EXPECT_FALSE(std::filesystem::exists(file.string() + "-journal"));
    }
}

TEST(JournalStore, AMissingJournalIsCreatedByTheWriterOnly) {
    TempFolder dir;
    const auto file = dir / kJournalFileName;
    Error e;
    EXPECT_FALSE(Store::open(file, Store::Mode::Read, e));
    EXPECT_EQ(e.problem, Problem::Missing);
    EXPECT_FALSE(std::filesystem::exists(file));
    // An empty file is no journal to a reader, which leaves it empty.
    writeBytes(file, "");
    // To SQLite a file of zero bytes is a valid empty database, so opening it would succeed; the
    // reader has to recognise it and report the journal as not there.
    EXPECT_FALSE(Store::open(file, Store::Mode::Read, e));
    EXPECT_EQ(e.problem, Problem::Missing);
    EXPECT_EQ(std::filesystem::file_size(file), 0U);
    auto store = Store::open(file, Store::Mode::Write, e);
    ASSERT_TRUE(store) << e.message;
    EXPECT_EQ(queryText(store->connection(), "PRAGMA journal_mode"), "wal");
    // Unlike the journal mode, which is stored in the file, this setting belongs to the connection
    // and has to be made at each open.
    EXPECT_EQ(queryInt(store->connection(), "PRAGMA synchronous"), 2);  // FULL
    EXPECT_EQ(queryInt(store->connection(), "PRAGMA application_id"), kApplicationId);
    EXPECT_EQ(queryInt(store->connection(), "PRAGMA user_version"), kSchemaVersion);
}

TEST(JournalStore, AReadOnlyFolderIsReportedAndNothingIsCreatedOrChanged) {
    TempFolder dir;
    const auto file = dir / kJournalFileName;
    // One folder without a journal, and one whose journal was written before it became read-only.
    for (bool withJournal : {false, true}) {
        SCOPED_TRACE(withJournal ? "existing journal" : "no journal yet");
        std::error_code ignored;
        // The second pass must start without a journal. The error code keeps remove from throwing;
        // there is nothing to remove in the first pass.
        std::filesystem::remove(file, ignored);
        std::int64_t id = 0;
        if (withJournal) {
            Error e;
            // The store closes at the end of this block, while the folder can still be written.
            // Closing the last connection folds the log into the journal and removes the side
            // files, so the bytes read next are complete.
            auto store = Store::open(file, Store::Mode::Write, e);
            ASSERT_TRUE(store);
            id = writeSession(*store, startAt(kSomeMorningUtcMs), 3, 512, endValues(EndReason::Stop, 3));
        }
        const std::string before = withJournal ? fileBytes(file) : std::string();
        ReadOnlyFolder readOnly(dir.path());
        // Permissions do not hold back every user, root for one. Where the folder stays writable
        // the test is skipped, since its checks would mean nothing.
        if (!readOnly.whyNot().empty()) GTEST_SKIP() << "cannot make a read-only folder here: " << readOnly.whyNot();

        Error e;
        EXPECT_FALSE(Store::open(file, Store::Mode::Write, e));
        EXPECT_EQ(e.problem, Problem::ReadOnly) << e.message;
        if (withJournal) {
            EXPECT_EQ(fileBytes(file), before);
        } else {
            EXPECT_FALSE(std::filesystem::exists(file));
        }
        // Counts everything in the folder: the journal alone or nothing at all, so no log, lock or
        // temporary file was left by the failed open.
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), withJournal ? 1 : 0);
        (void)id;
    }
}

TEST(JournalStore, SettingAsideRenamesTheJournalAndItsLogWithoutReplacingAnything) {
    TempFolder dir;
    const auto file = dir / kJournalFileName;
    writeBytes(file, "damaged");
    // SQLite finds a log by the name of its database. A log left behind would be taken for that of
    // the next journal, so it has to move along under the matching name.
    writeBytes(file.string() + "-wal", "log");
    Error e;
    const auto aside = setJournalAside(file, e);
    ASSERT_FALSE(aside.empty()) << e.message;
    EXPECT_FALSE(std::filesystem::exists(file));
    EXPECT_EQ(fileBytes(aside), "damaged");
    EXPECT_EQ(fileBytes(aside.string() + "-wal"), "log");
    // rfind with position 0 tests whether the name starts with this text.
    EXPECT_EQ(aside.filename().string().rfind("journal.sqlite3.damaged-", 0), 0U) << aside;
    // The letters only supply the length: 24 characters of prefix and 15 of date and time make 39.
    // The first file set aside in a second has nothing after the time.
    EXPECT_EQ(aside.filename().string().size(), std::string("journal.sqlite3.damaged-YYYYMMDD-HHMMSS").size());

    // A second damaged journal within the same second gets a name of its own.
    writeBytes(file, "damaged again");
    const auto second = setJournalAside(file, e);
    ASSERT_FALSE(second.empty()) << e.message;
    EXPECT_NE(second, aside);
    EXPECT_EQ(fileBytes(aside), "damaged");
    EXPECT_EQ(fileBytes(second), "damaged again");

    // Nothing to set aside.
    EXPECT_TRUE(setJournalAside(file, e).empty());
    // An empty path can mean failure or nothing to do; the Error tells them apart, and here it
    // stays unset.
    EXPECT_FALSE(e);
}

TEST(JournalStore, ForeignValuesInAJournalReadWithoutHarm) {
    TempFolder dir;
    const auto file = dir / kJournalFileName;
    Error e;
    auto store = Store::open(file, Store::Mode::Write, e);
    ASSERT_TRUE(store);
    const std::int64_t id = writeSession(*store, startAt(kSomeMorningUtcMs), 2, 0, std::nullopt);
    // Values a hand-edited or damaged journal could hold: unknown words, texts and huge numbers in
    // number columns, odd-length blobs.
    const std::string sql =
        "UPDATE sessions SET ended = 'exploded', mean_level100 = 'high', seconds = 99999999999 WHERE id = " +
        std::to_string(id) +
        "; UPDATE seconds SET level100 = 'x', poor_signal = 'none', delta_power = 'big';"
        "INSERT INTO raw_samples(session_id, block, samples) VALUES(" +
        std::to_string(id) +
        ", 0, x'010203');"
        "INSERT INTO events VALUES(" +
        std::to_string(id) + ", 9, 'earthquake', 0, 0, 0);";
    // SQLite accepts these values because a column type is only a preference: text that is no
    // number is stored as text in an INTEGER column. The event takes seq 9 so as not to collide
    // with the two that writeSession wrote.
    ASSERT_EQ(sqlite3_exec(store->connection(), sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
    const auto list = store->listSessions(e);
    ASSERT_TRUE(list);
    // An unknown word still means the session is closed, so it reads as interrupted and not as
    // open.
    EXPECT_EQ((*list)[0].ended, EndReason::Interrupted);
    EXPECT_EQ((*list)[0].seconds, 0);  // out of range reads as 0
    EXPECT_TRUE(store->session(id, e));
    EXPECT_TRUE(store->seconds(id, e));
    const auto raw = store->rawSamples(id, e);
    ASSERT_TRUE(raw);
    // x'010203' holds one whole sample (01 02) and a single byte left over.
    EXPECT_EQ(raw->size(), 1U);  // the odd byte is left out
    const auto events = store->events(id, e);
    ASSERT_TRUE(events);
    EXPECT_EQ(events->size(), 2U);  // the kind this program does not know is left out
}

}  // namespace
}  // namespace stillpoint::journal_test
