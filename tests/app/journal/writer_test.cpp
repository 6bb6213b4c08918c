// The journal writer: batching, nothing lost on stop, sessions left open closed as interrupted, the
// reports when the journal cannot be written, writes blocked for a while, one writer per journal, a
// vanished session row, starting a new journal, and callers on several threads at once.
#include <sqlite3.h>

#include <atomic>
#include <mutex>
#include <random>
#include <thread>

#include <gtest/gtest.h>

#include "journal_store.h"
#include "journal_test_support.h"
#include "journal_writer.h"
#include "wait_until.h"

namespace stillpoint::journal_test {
using namespace stillpoint::journal;

namespace {

using namespace std::chrono_literals;
using test_support::TempFolder;

// Collects the writer's reports (they come on the writer thread).
struct Reports {
    // Guards list: the callback appends on the writer's thread while a test may be reading.
    std::mutex mutex;
    std::vector<Report> list;
    // The callback keeps a pointer to this object, so the Reports must outlive the Writer. The
    // tests declare it first for that reason.
    Writer::ReportCallback callback() {
        return [this](const Report& r) {
            std::lock_guard lock(mutex);
            list.push_back(r);
        };
    }
    // Returns a copy, so a test can look through it without holding the lock and stopping the
    // writer's thread.
    std::vector<Report> get() {
        std::lock_guard lock(mutex);
        return list;
    }
};

// With the timer out of the way a test decides when records reach the file, and the number of
// commits can be foretold.
Writer::Options slowCommits() {
    Writer::Options o;
    o.commitInterval = 1h;  // only a session end, flush or stop writes
    return o;
}

// Opens a second connection, in some tests while the writer still runs. A failure is recorded but
// a null store is returned, so the caller's next use of it would crash.
std::unique_ptr<Store> reader(const std::filesystem::path& file) {
    Error e;
    auto store = Store::open(file, Store::Mode::Read, e);
    EXPECT_TRUE(store) << e.message;
    return store;
}

std::vector<std::int16_t> rawSignal(std::size_t n) {
    std::vector<std::int16_t> v(n);
    // 7919 is odd, so the values repeat only after 65536 samples and a lost, doubled or misplaced
    // block shows up. The first values are -32768, -24849 and -16930.
    for (std::size_t i = 0; i < n; ++i) v[i] = static_cast<std::int16_t>((i * 7919) % 65536 - 32768);
    return v;
}

TEST(JournalWriter, ASessionIsWrittenInOneBatchWithSamplesInBlocksOfAnySize) {
    TempFolder dir;
    const auto file = dir / kJournalFileName;
    // 51277 samples: one hundred full seconds and 77 more that belong to no finished second and
    // must be kept all the same.
    const std::vector<std::int16_t> signal = rawSignal(100 * 512 + 77);
    std::vector<std::int64_t> offsetAtSecond;
    Reports reports;
    {
        Writer writer(file, reports.callback(), slowCommits());
        writer.beginSession(startAt(kSomeMorningUtcMs));
        // A fixed seed gives the same chunk sizes in each run, so a failure can be repeated.
        std::mt19937 random(7);
        std::size_t sent = 0;
        int second = 0;
        while (sent < signal.size()) {
            // Chunks of 1 to 700 samples, which rarely end on a multiple of 512; the writer has to
            // form its blocks from whatever it gets.
            const std::size_t n = std::min<std::size_t>(signal.size() - sent, 1 + random() % 700);
            writer.addRawSamples(signal.data() + sent, n);
            sent += n;
            // One second at most is added per chunk. A chunk from 500 to 1100 passes both 512 and
            // 1024; the second of the two is then added after the following chunk.
            if (sent >= static_cast<std::size_t>(second + 1) * 512 && second < 100) {
                // What counts is how many samples had been sent when the second was added, so the
                // expected offset is this number and not a multiple of 512.
                offsetAtSecond.push_back(static_cast<std::int64_t>(sent));
                writer.addSecond(secondNumber(++second));
                if (second == 40) writer.addEvent(EventKind::Pause);
                if (second == 45) writer.addEvent(EventKind::Resume);
            }
        }
        writer.endSession(endValues(EndReason::Stop, 100));
        // Returns only when the queue has been dealt with, so the number of commits read next is
        // final.
        writer.flush();
        // Opening (closing sessions left open) and the session: two transactions.
        EXPECT_EQ(writer.commits(), 2U);
    }
    // Read after the writer is gone, when no further report can arrive.
    EXPECT_TRUE(reports.get().empty());

    auto store = reader(file);
    Error e;
    const auto list = store->listSessions(e);
    ASSERT_TRUE(list);
    ASSERT_EQ(list->size(), 1U);
    const std::int64_t id = (*list)[0].id;
    EXPECT_EQ((*list)[0].ended, EndReason::Stop);
    EXPECT_EQ((*list)[0].seconds, 100);
    const auto seconds = store->seconds(id, e);
    ASSERT_EQ(seconds->size(), 100U);
    for (int n = 1; n <= 100; ++n) {
        const StoredSecond& s = (*seconds)[static_cast<std::size_t>(n - 1)];
        ASSERT_EQ(s.second, n);
        ASSERT_EQ(s.values.hasLevel, secondNumber(n).hasLevel);
        if (s.values.hasLevel) ASSERT_EQ(s.values.level200, secondNumber(n).level200);
        ASSERT_EQ(s.rawOffset, offsetAtSecond[static_cast<std::size_t>(n - 1)]) << n;
    }
    // Compares the whole signal, so the order across blocks and the last 77 samples are checked
    // too.
    EXPECT_EQ(*store->rawSamples(id, e), signal);
    const auto events = store->events(id, e);
    ASSERT_EQ(events->size(), 2U);
    EXPECT_EQ((*events)[0].kind, EventKind::Pause);
    // addEvent is not told a second: the writer notes the last one it was given, here 40 and then
    // 45.
    EXPECT_EQ((*events)[0].afterSecond, 40);
    EXPECT_EQ((*events)[1].afterSecond, 45);
    ASSERT_TRUE(store->session(id, e)->end);
    EXPECT_EQ(store->session(id, e)->end->advice, endValues(EndReason::Stop, 100).advice);
}

TEST(JournalWriter, StopWritesWhatIsQueuedAndTheNextStartClosesTheSessionAsInterrupted) {
    TempFolder dir;
    const auto file = dir / kJournalFileName;
    const std::vector<std::int16_t> signal = rawSignal(50 * 512 + 100);
    {
        Writer writer(file, nullptr, slowCommits());
        writer.beginSession(startAt(kSomeMorningUtcMs));
        for (int n = 1; n <= 50; ++n) writer.addSecond(secondNumber(n));
        writer.addRawSamples(signal.data(), signal.size());
        writer.stop();                       // no end: the program went away in the middle of the session
        writer.addSecond(secondNumber(51));  // after stop: dropped
    }
    {
        // The inner block closes this reader before the next writer starts.
        auto store = reader(file);
        Error e;
        const auto list = store->listSessions(e);
        ASSERT_EQ(list->size(), 1U);
        // Opening for reading leaves an open session open; only the next writer, below, closes it.
        EXPECT_FALSE((*list)[0].ended.has_value());  // still open
        EXPECT_EQ((*list)[0].seconds, 50);
        EXPECT_EQ(store->rawSamples((*list)[0].id, e)->size(), signal.size());  // the part-second too
    }
    {
        // No session is begun here. Opening the journal as a writer is enough to close what was
        // left open.
        Writer next(file, nullptr, slowCommits());
        next.flush();
    }
    auto store = reader(file);
    Error e;
    const auto list = store->listSessions(e);
    ASSERT_EQ(list->size(), 1U);
    EXPECT_EQ((*list)[0].ended, EndReason::Interrupted);
    EXPECT_EQ((*list)[0].seconds, 50);
}

TEST(JournalWriter, BeginningASessionWhileOneIsOpenClosesTheFirstAsInterrupted) {
    TempFolder dir;
    const auto file = dir / kJournalFileName;
    {
        Writer writer(file, nullptr, slowCommits());
        writer.beginSession(startAt(kSomeMorningUtcMs));
        writer.addSecond(secondNumber(1));
        // There was no endSession for the first session, so the writer itself has to close it
        // before it inserts the second.
        writer.beginSession(startAt(kSomeMorningUtcMs + 60000));
        writer.addSecond(secondNumber(1));
        writer.addSecond(secondNumber(2));
        writer.endSession(endValues(EndReason::Timer, 2));
        writer.addSecond(secondNumber(3));  // after the end: dropped
    }
    // Nothing was flushed above: the writer's destructor has written what was queued before the
    // reader opens the file.
    auto store = reader(file);
    Error e;
    const auto list = store->listSessions(e);
    ASSERT_EQ(list->size(), 2U);
    // The list has the newest session first, so index 0 is the second session and index 1 the
    // interrupted one.
    EXPECT_EQ((*list)[0].ended, EndReason::Timer);
    EXPECT_EQ((*list)[0].seconds, 2);
    EXPECT_EQ((*list)[1].ended, EndReason::Interrupted);
    EXPECT_EQ((*list)[1].seconds, 1);
}

TEST(JournalWriter, ARunningSessionIsCommittedWithoutBeingAsked) {
    TempFolder dir;
    const auto file = dir / kJournalFileName;
    Writer::Options options;
    options.commitInterval = 100ms;
    Writer writer(file, nullptr, options);
    writer.beginSession(startAt(kSomeMorningUtcMs));
    for (int n = 1; n <= 3; ++n) writer.addSecond(secondNumber(n));
    // No flush, no end: the interval alone must bring the seconds to the file.
    int seen = 0;
    test_support::waitUntil(
        [&] {
            Error e;
            // The writer creates the file on its own thread, so the first attempts may find no
            // journal. That is no failure here, only a reason to try again.
            if (auto store = Store::open(file, Store::Mode::Read, e)) {
                if (auto list = store->listSessions(e); list && !list->empty()) seen = (*list)[0].seconds;
            }
            return seen == 3;
        },
        20s, 20ms);
    EXPECT_EQ(seen, 3);
    // One for the opening and at least one for the seconds, which the timer may have spread over
    // several batches.
    EXPECT_GE(writer.commits(), 2U);
}

// Journals the writer cannot write: it reports once, drops every record and leaves the file alone.
TEST(JournalWriter, AJournalThatCannotBeWrittenIsReportedOnceAndLeftAsItIs) {
    struct Case {
        // Holds __LINE__ of the table row for the failure message.
        int line;
        const char* name;
        Problem problem;
        // Puts something in the journal's place that the writer must refuse, before the writer
        // exists.
        std::function<void(const std::filesystem::path&)> make;
    };
    const Case cases[] = {
        {__LINE__, "damaged file", Problem::Damaged,
         [](const std::filesystem::path& f) { writeBytes(f, std::string(5000, '\x01')); }},
        {__LINE__, "newer journal", Problem::Newer,
         [](const std::filesystem::path& f) {
             sqlite3* db = nullptr;
             sqlite3_open(f.c_str(), &db);
             // The id is the journal's own and only the version is too high, so the file must be
             // reported as newer and not as another program's.
             sqlite3_exec(db, "PRAGMA application_id = 1397770830; PRAGMA user_version = 99; CREATE TABLE future(x);",
                          nullptr, nullptr, nullptr);
             sqlite3_close(db);
         }},
        {__LINE__, "path is a folder", Problem::CannotOpen,
         [](const std::filesystem::path& f) { std::filesystem::create_directory(f); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "line " << c.line << ": " << c.name);
        TempFolder dir;
        const auto file = dir / kJournalFileName;
        c.make(file);
        // A folder has no bytes to compare, so this stays empty for that case and the comparison
        // below is skipped.
        const std::string before = std::filesystem::is_regular_file(file) ? fileBytes(file) : "";
        Reports reports;
        {
            Writer writer(file, reports.callback(), slowCommits());
            // Three sessions with three flushes give the writer many occasions to repeat its
            // report; just one may come.
            for (int session = 0; session < 3; ++session) {
                writer.beginSession(startAt(kSomeMorningUtcMs + session));
                for (int n = 1; n <= 100; ++n) writer.addSecond(secondNumber(n));
                writer.endSession(endValues(EndReason::Stop, 100));
                writer.flush();
            }
            EXPECT_FALSE(writer.writing());
        }
        const auto got = reports.get();
        ASSERT_EQ(got.size(), 1U);
        EXPECT_FALSE(got[0].writing);
        EXPECT_EQ(got[0].problem, c.problem);
        EXPECT_EQ(got[0].text.rfind("Practice journal not written: ", 0), 0U) << got[0].text;
        if (std::filesystem::is_regular_file(file)) EXPECT_EQ(fileBytes(file), before);
        // The lock file is the one thing the writer leaves behind: no log, no temporary file and
        // no damaged copy set aside.
        EXPECT_EQ(filesBeside(file), std::vector<std::string>{"journal.sqlite3.lock"});
    }
}

TEST(JournalWriter, AReadOnlyFolderIsReportedOnceAndTheSessionGoesOn) {
    TempFolder dir;
    const auto file = dir / kJournalFileName;
    // The folder becomes read-only before the writer starts, so the writer can create nothing at
    // all in it.
    ReadOnlyFolder readOnly(dir.path());
    if (!readOnly.whyNot().empty()) GTEST_SKIP() << "cannot make a read-only folder here: " << readOnly.whyNot();
    Reports reports;
    Writer writer(file, reports.callback(), slowCommits());
    writer.beginSession(startAt(kSomeMorningUtcMs));
    std::vector<std::int16_t> samples(512, 3);
    // The callers get no error back: the calls return as usual, and the report is the only sign
    // that nothing is kept.
    for (int n = 1; n <= 20; ++n) {
        writer.addSecond(secondNumber(n));
        writer.addRawSamples(samples.data(), samples.size());
    }
    writer.endSession(endValues(EndReason::Stop, 20));
    writer.flush();
    writer.stop();
    const auto got = reports.get();
    ASSERT_EQ(got.size(), 1U);
    EXPECT_EQ(got[0].problem, Problem::ReadOnly) << got[0].text;
    EXPECT_FALSE(std::filesystem::exists(file));
}

TEST(JournalWriter, AFullDiskKeepsWhatWasCommittedAndSaysSoAgainWhileItLasts) {
    TempFolder dir;
    const auto file = dir / kJournalFileName;
    Reports reports;
    Writer::Options options = slowCommits();
    // 60 pages of 4096 bytes are 245760 bytes. A second of signal takes 1024 bytes, so the limit
    // is reached before 240 seconds, far short of the 2000 sent.
    options.store.maxPageCount = 60;  // about 240 kB: the "disk" fills after a few minutes of signal
    // Waiting a millisecond between attempts keeps the test short, and a notice interval of 0 lets
    // the writer repeat its report without a pause.
    options.retryDelay = 1ms;
    options.maxRetryDelay = 1ms;
    options.noticeInterval = 0ms;
    const std::vector<std::int16_t> second(512, -123);
    {
        Writer writer(file, reports.callback(), options);
        writer.beginSession(startAt(kSomeMorningUtcMs));
        for (int n = 1; n <= 10; ++n) {
            writer.addSecond(secondNumber(n));
            writer.addRawSamples(second.data(), second.size());
        }
        // Puts ten seconds safely into the file before the limit is met; they are the least that
        // must be found at the end.
        writer.flush();  // these ten seconds fit
        ASSERT_TRUE(writer.writing());
        for (int n = 11; n <= 2000; ++n) {
            writer.addSecond(secondNumber(n));
            writer.addRawSamples(second.data(), second.size());
            // Without these flushes the long commit interval would hold everything back until the
            // end, and the writer would meet the limit only once.
            if (n % 50 == 0) writer.flush();
        }
        writer.endSession(endValues(EndReason::Stop, 2000));
        writer.flush();
        EXPECT_FALSE(writer.writing());
    }
    const auto got = reports.get();
    ASSERT_GE(got.size(), 3U);  // said when it began, again while it lasted, and at the end
    for (const Report& r : got) {
        EXPECT_FALSE(r.writing) << r.text;
        EXPECT_EQ(r.problem, Problem::DiskFull) << r.text;
    }
    // The last report comes when the writer has to give up the records it still holds, and it must
    // say that they are gone.
    EXPECT_NE(got.back().text.find("lost"), std::string::npos) << got.back().text;

    auto store = reader(file);
    Error e;
    const auto list = store->listSessions(e);
    ASSERT_TRUE(list) << e.message;
    ASSERT_EQ(list->size(), 1U);
    EXPECT_GE((*list)[0].seconds, 10);
    // The count in the session row and the rows of seconds must agree, so a batch that did not fit
    // was undone as a whole.
    EXPECT_EQ(store->seconds((*list)[0].id, e)->size(), static_cast<std::size_t>((*list)[0].seconds));
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(store->connection(), "PRAGMA integrity_check", -1, &s, nullptr);
    ASSERT_EQ(sqlite3_step(s), SQLITE_ROW);
    EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(s, 0)), "ok");
    sqlite3_finalize(s);
}

// Another connection holds the journal's write lock for three seconds (as a stuck program or a
// moment of full disk would): the writer keeps the records, says so while it lasts, and writes
// every one of them afterwards.
TEST(JournalWriter, WritesBlockedForAWhileLoseNothing) {
    TempFolder dir;
    const auto file = dir / kJournalFileName;
    Reports reports;
    Writer::Options options;
    options.commitInterval = 50ms;
    // A short busy timeout makes a blocked write fail after 20 ms. With a long one SQLite would
    // wait inside the call, and the writer's own retries would not be tested.
    options.store.busyTimeoutMs = 20;
    options.retryDelay = 20ms;
    options.maxRetryDelay = 200ms;
    // Over three blocked seconds this leaves room for about six reports; the test asks for three,
    // which allows for a slow machine.
    options.noticeInterval = 500ms;
    const std::vector<std::int16_t> signal = rawSignal(512);
    Writer writer(file, reports.callback(), options);
    writer.beginSession(startAt(kSomeMorningUtcMs));
    int n = 0;
    // The counter n runs on across calls. Each second is added before its samples, so second 1 has
    // offset 0 and second 2 has 512, which the loop at the end relies on.
    auto addSeconds = [&](int count) {
        for (int k = 0; k < count; ++k) {
            writer.addSecond(secondNumber(++n));
            writer.addRawSamples(signal.data(), signal.size());
        }
    };
    addSeconds(5);
    // The journal must exist and be idle before the blocker opens it and takes its lock.
    writer.flush();
    ASSERT_TRUE(writer.writing());

    sqlite3* blocker = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &blocker), SQLITE_OK);
    // Takes the write lock at once. In WAL mode this holds up other writers but not readers.
    ASSERT_EQ(sqlite3_exec(blocker, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    const auto blockedUntil = std::chrono::steady_clock::now() + 3s;
    while (std::chrono::steady_clock::now() < blockedUntil) {
        // Records keep coming while nothing can be written, about 60 seconds' worth at most, and
        // they have to wait in memory.
        addSeconds(1);
        std::this_thread::sleep_for(50ms);
    }
    EXPECT_FALSE(writer.writing());
    // Counted before the lock is let go, so the report that writing works again is not among them.
    const std::size_t saidWhileBlocked = reports.get().size();
    ASSERT_EQ(sqlite3_exec(blocker, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(blocker);

    addSeconds(5);
    writer.addEvent(EventKind::Pause);
    writer.endSession(endValues(EndReason::Stop, n));
    // Waits for the writer to recover by itself; a stop right away could fall into the pause
    // between two attempts.
    EXPECT_TRUE(test_support::waitUntil([&] { return writer.writing(); }, 10s, 10ms));
    writer.stop();

    const auto got = reports.get();
    EXPECT_GE(saidWhileBlocked, 3U);  // again and again, not once
    ASSERT_FALSE(got.empty());
    EXPECT_FALSE(got.front().writing);
    EXPECT_TRUE(got.back().writing) << got.back().text;
    auto store = reader(file);
    Error e;
    const auto list = store->listSessions(e);
    ASSERT_EQ(list->size(), 1U);
    const std::int64_t id = (*list)[0].id;
    EXPECT_EQ((*list)[0].ended, EndReason::Stop);
    EXPECT_EQ((*list)[0].seconds, n);
    const auto seconds = store->seconds(id, e);
    ASSERT_EQ(seconds->size(), static_cast<std::size_t>(n));
    for (int k = 0; k < n; ++k) {
        // Numbers without gap or repeat show that an attempt that failed left nothing behind and
        // was written once when it was tried again.
        ASSERT_EQ((*seconds)[static_cast<std::size_t>(k)].second, k + 1);
        ASSERT_EQ((*seconds)[static_cast<std::size_t>(k)].rawOffset, 512 * k);
    }
    EXPECT_EQ(store->rawSamples(id, e)->size(), static_cast<std::size_t>(n) * 512);
    EXPECT_EQ(store->events(id, e)->size(), 1U);
}

// Two programs in one folder: the second says so, records nothing and leaves the first one's
// session alone; once the first has ended, the second records its sessions.
TEST(JournalWriter, OneWriterPerJournal) {
    TempFolder dir;
    const auto file = dir / kJournalFileName;
    Reports firstReports;
    Reports secondReports;
    Writer::Options options = slowCommits();
    // Limits the pause between attempts, so the second writer notices soon that the journal is
    // free.
    options.maxRetryDelay = 20ms;
    // Held by pointer so that the test can end this writer at a chosen point while the second
    // lives on.
    auto first = std::make_unique<Writer>(file, firstReports.callback(), options);
    first->beginSession(startAt(kSomeMorningUtcMs));
    for (int n = 1; n <= 5; ++n) first->addSecond(secondNumber(n));
    // Makes sure the first writer has the journal before the second one starts; otherwise either
    // could get it.
    first->flush();

    Writer second(file, secondReports.callback(), options);
    second.flush();
    EXPECT_FALSE(second.writing());
    // This whole session falls into the time when the second writer has no journal. It is dropped
    // and not kept for later, as the count of sessions at the end shows.
    second.beginSession(startAt(kSomeMorningUtcMs + 1000));
    second.addSecond(secondNumber(1));
    second.endSession(endValues(EndReason::Stop, 1));
    second.startNewJournal();  // never sets aside a journal another program writes
    second.flush();

    for (int n = 6; n <= 10; ++n) first->addSecond(secondNumber(n));
    first->endSession(endValues(EndReason::Stop, 10));
    // The destructor writes seconds 6 to 10 and the end, and then gives up the journal.
    first.reset();

    {
        auto store = reader(file);
        Error e;
        const auto list = store->listSessions(e);
        ASSERT_EQ(list->size(), 1U);
        EXPECT_EQ((*list)[0].ended, EndReason::Stop);
        EXPECT_EQ((*list)[0].seconds, 10);
        EXPECT_EQ(store->seconds((*list)[0].id, e)->size(), 10U);
    }
    const auto said = secondReports.get();
    ASSERT_FALSE(said.empty());
    EXPECT_EQ(said[0].problem, Problem::InUse);
    EXPECT_NE(said[0].text.find("another Stillpoint"), std::string::npos) << said[0].text;
    EXPECT_TRUE(firstReports.get().empty());

    // The first program has ended: the second takes the journal over.
    ASSERT_TRUE(test_support::waitUntil(
        [&] {
            // The lock is free but the second writer has to try again to find out, so each round
            // flushes and then asks.
            second.flush();
            return second.writing();
        },
        10s, 10ms));
    second.beginSession(startAt(kSomeMorningUtcMs + 60000));
    second.addSecond(secondNumber(1));
    second.endSession(endValues(EndReason::Timer, 1));
    second.flush();
    auto store = reader(file);
    Error e;
    const auto list = store->listSessions(e);
    // One session from each writer. The one the second writer began while it was shut out does not
    // turn up.
    ASSERT_EQ(list->size(), 2U);
    EXPECT_EQ((*list)[0].ended, EndReason::Timer);
    EXPECT_EQ((*list)[1].seconds, 10);
}

// A hand-edited journal loses the row of the session being written: the writer says so and writes
// nothing more under that id; the next session is written as usual.
TEST(JournalWriter, ASessionRowThatVanishesIsNotWrittenUnder) {
    TempFolder dir;
    const auto file = dir / kJournalFileName;
    Reports reports;
    Writer writer(file, reports.callback(), slowCommits());
    writer.beginSession(startAt(kSomeMorningUtcMs));
    for (int n = 1; n <= 3; ++n) writer.addSecond(secondNumber(n));
    // Brings the row into the file; before this there would be nothing for the other connection to
    // delete.
    writer.flush();
    std::int64_t gone = 0;
    {
        auto store = reader(file);
        Error e;
        gone = store->listSessions(e)->front().id;
        // The trigger refuses to delete the row of an open session, so it has to go first. The
        // seconds are deleted as well, so that any found later were written after the row
        // vanished.
        const std::string sql =
            "DROP TRIGGER sessions_open_kept; DELETE FROM sessions WHERE id = " + std::to_string(gone) +
            "; DELETE FROM seconds WHERE session_id = " + std::to_string(gone);
        ASSERT_EQ(sqlite3_exec(store->connection(), sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
    }
    // These three seconds and the end refer to an id that is no longer there and must be dropped.
    for (int n = 4; n <= 6; ++n) writer.addSecond(secondNumber(n));
    writer.endSession(endValues(EndReason::Stop, 6));
    writer.flush();
    writer.beginSession(startAt(kSomeMorningUtcMs + 60000));
    writer.addSecond(secondNumber(1));
    writer.endSession(endValues(EndReason::Timer, 1));
    writer.flush();
    // One lost session is no trouble with the journal as a whole, so the writer still counts as
    // writing.
    EXPECT_TRUE(writer.writing());

    const auto got = reports.get();
    ASSERT_EQ(got.size(), 1U);
    EXPECT_EQ(got[0].problem, Problem::NoSuchSession);
    auto store = reader(file);
    Error e;
    const auto list = store->listSessions(e);
    ASSERT_EQ(list->size(), 1U);
    // The next session gets a higher id, although the vanished row has left its own unused.
    EXPECT_GT((*list)[0].id, gone);
    EXPECT_EQ((*list)[0].ended, EndReason::Timer);
    EXPECT_EQ((*list)[0].seconds, 1);
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(store->connection(), "SELECT count(*) FROM seconds", -1, &s, nullptr);
    ASSERT_EQ(sqlite3_step(s), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_int(s, 0), 1);  // nothing written under the vanished id
    sqlite3_finalize(s);
}

TEST(JournalWriter, ANewJournalSetsTheDamagedOneAsideAndIsWritten) {
    TempFolder dir;
    const auto file = dir / kJournalFileName;
    const std::string damaged(4096, '\x7F');
    writeBytes(file, damaged);
    Reports reports;
    {
        Writer writer(file, reports.callback(), slowCommits());
        // Waits until the attempt to open has failed, so that startNewJournal meets a writer that
        // has already given up on this file.
        writer.flush();
        ASSERT_FALSE(writer.writing());
        writer.startNewJournal();
        // The file is set aside and the new journal created on the writer's thread, so the test
        // waits before it asks.
        writer.flush();
        ASSERT_TRUE(writer.writing());
        writer.beginSession(startAt(kSomeMorningUtcMs));
        writer.addSecond(secondNumber(1));
        writer.endSession(endValues(EndReason::Stop, 1));
    }
    const auto got = reports.get();
    // One report that the journal cannot be written and one that it can again, the second with the
    // name of the file set aside.
    ASSERT_EQ(got.size(), 2U);
    EXPECT_FALSE(got[0].writing);
    EXPECT_TRUE(got[1].writing);
    EXPECT_NE(got[1].text.find("journal.sqlite3.damaged-"), std::string::npos) << got[1].text;

    std::filesystem::path aside;
    // That name contains the time, so the file is searched for by the start of its name.
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
        if (entry.path().filename().string().rfind("journal.sqlite3.damaged-", 0) == 0) aside = entry.path();
    }
    ASSERT_FALSE(aside.empty());
    EXPECT_EQ(fileBytes(aside), damaged);
    auto store = reader(file);
    Error e;
    EXPECT_EQ(store->listSessions(e)->size(), 1U);
}

TEST(JournalWriter, ANewJournalIsNotStartedOverOneThatIsBeingWritten) {
    TempFolder dir;
    const auto file = dir / kJournalFileName;
    Reports reports;
    {
        Writer writer(file, reports.callback(), slowCommits());
        writer.beginSession(startAt(kSomeMorningUtcMs));
        writer.addSecond(secondNumber(1));
        // Asked for in the middle of a session that is being written. The request has no effect,
        // and the session goes on to its end.
        writer.startNewJournal();
        writer.endSession(endValues(EndReason::Stop, 1));
    }
    EXPECT_TRUE(reports.get().empty());
    // Only the lock file lies beside the journal, so nothing was set aside.
    EXPECT_EQ(filesBeside(file), std::vector<std::string>{"journal.sqlite3.lock"});
    Error e;
    EXPECT_EQ(reader(file)->listSessions(e)->size(), 1U);
}

// The program's threads at once: seconds from the dispatcher, samples from the packet reader,
// events from the UI thread, while the writer commits often.
TEST(JournalWriter, CallersOnSeveralThreadsLoseNothing) {
    TempFolder dir;
    const auto file = dir / kJournalFileName;
    Writer::Options options;
    // Commits every few milliseconds, so many of them fall between calls from the three threads.
    options.commitInterval = 5ms;
    constexpr int kSeconds = 300;
    constexpr int kEvents = 40;
    std::atomic<std::size_t> samplesSent{0};
    {
        Writer writer(file, nullptr, options);
        writer.beginSession(startAt(kSomeMorningUtcMs));
        std::thread dispatcher([&] {
            for (int n = 1; n <= kSeconds; ++n) {
                writer.addSecond(secondNumber(n));
                if (n % 50 == 0) std::this_thread::sleep_for(1ms);
            }
        });
        std::thread packetReader([&] {
            std::int16_t block[17];
            for (int i = 0; i < 17; ++i) block[i] = static_cast<std::int16_t>(i);
            for (int k = 0; k < 3000; ++k) {
                // Sizes run from 1 to 17 over and over, 153 samples a round. 3000 calls make 176
                // rounds and 36 samples more, 26964 in all. Only the total is checked.
                const std::size_t n = 1 + static_cast<std::size_t>(k % 17);
                writer.addRawSamples(block, n);
                samplesSent += n;
            }
        });
        std::thread ui([&] {
            for (int k = 0; k < kEvents; ++k) {
                writer.addEvent(k % 2 == 0 ? EventKind::Pause : EventKind::Resume);
                std::this_thread::sleep_for(100us);
            }
        });
        // All three must be done before endSession, because records added after the end are
        // dropped. The threads also use the writer by reference, so it must not go away before
        // them.
        dispatcher.join();
        packetReader.join();
        ui.join();
        writer.endSession(endValues(EndReason::Stop, kSeconds));
    }
    auto store = reader(file);
    Error e;
    const auto list = store->listSessions(e);
    ASSERT_EQ(list->size(), 1U);
    const std::int64_t id = (*list)[0].id;
    EXPECT_EQ((*list)[0].seconds, kSeconds);
    EXPECT_EQ((*list)[0].ended, EndReason::Stop);
    EXPECT_EQ(store->rawSamples(id, e)->size(), samplesSent.load());
    const auto events = store->events(id, e);
    EXPECT_EQ(events->size(), static_cast<std::size_t>(kEvents));
    const auto seconds = store->seconds(id, e);
    ASSERT_EQ(seconds->size(), static_cast<std::size_t>(kSeconds));
    for (std::size_t i = 1; i < seconds->size(); ++i) {
        // How seconds and samples interleave differs from run to run, so no exact offset can be
        // expected, only that it does not go back.
        ASSERT_GE((*seconds)[i].rawOffset, (*seconds)[i - 1].rawOffset);
        // The seconds come from a single thread, and their order must survive the queue even
        // though other threads add to it in between.
        ASSERT_EQ((*seconds)[i].values.sampleIndex, static_cast<int>(i + 1));
    }
}

}  // namespace
}  // namespace stillpoint::journal_test
