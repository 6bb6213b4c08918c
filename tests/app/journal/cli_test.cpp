// stillpoint-journal: exit codes for every kind of command line and journal, the CSV list, and the
// built program itself working on journal.sqlite3 in its current folder.

#include <sys/stat.h>

#include <sstream>

#include <gtest/gtest.h>

#include "child_process.h"
#include "journal_cli.h"
#include "journal_store.h"
#include "journal_test_support.h"

namespace stillpoint::journal_test {
using namespace stillpoint::journal;

namespace {

using test_support::TempFolder;

struct Outcome {
    int status;
    std::string out;
    std::string err;
};

// The journal holds three sessions in different states: finished with end values and raw samples,
// interrupted after one second without either, and still open with no seconds. dir is declared
// before journal, whose path is built from it.
struct JournalCli : ::testing::Test {
    TempFolder dir;
    std::filesystem::path journal = dir / kJournalFileName;
    std::int64_t stopped = 0, interrupted = 0, open = 0;

    // Fills the journal here and not in a constructor because the ASSERT_ macros return from the
    // function, which a constructor doesn't allow. All sessions go in between one begin and
    // commit, and the store closes as SetUp returns, before a test opens the same file.
    void SetUp() override {
        Error e;
        auto store = Store::open(journal, Store::Mode::Write, e);
        ASSERT_TRUE(store) << e.message;
        ASSERT_TRUE(store->begin(e));
        stopped = store->insertSession(startAt(kSomeMorningUtcMs, 3600), e).value_or(0);
        // A second covers 512 samples, so seconds 1, 2 and 3 start at samples 0, 512 and 1024,
        // matching raw blocks 0, 1 and 2 below.
        for (int n = 1; n <= 3; ++n) ASSERT_TRUE(store->insertSecond(stopped, n, 512 * (n - 1), secondNumber(n), e));
        ASSERT_TRUE(store->addSeconds(stopped, 3, e));
        const std::vector<std::int16_t> raw(1536, 5);
        ASSERT_TRUE(store->insertRawBlock(stopped, 0, raw.data(), 512, e));
        ASSERT_TRUE(store->insertRawBlock(stopped, 1, raw.data(), 512, e));
        ASSERT_TRUE(store->insertRawBlock(stopped, 2, raw.data(), 512, e));
        ASSERT_TRUE(store->finishSession(stopped, endValues(EndReason::Stop, 3), kSomeMorningUtcMs + 3000, e));
        // 86400000 ms is one day, so the three sessions start on consecutive days and the list has
        // a definite order.
        interrupted = store->insertSession(startAt(kSomeMorningUtcMs + 86400000, 3600), e).value_or(0);
        ASSERT_TRUE(store->insertSecond(interrupted, 1, 0, secondNumber(1), e));
        ASSERT_TRUE(store->addSeconds(interrupted, 1, e));
        ASSERT_TRUE(store->interruptSession(interrupted, kSomeMorningUtcMs + 86401000, e));
        open = store->insertSession(startAt(kSomeMorningUtcMs + 2 * 86400000, 3600), e).value_or(0);
        ASSERT_TRUE(store->commit(e));
    }

    // Runs the command inside the test process with string streams for its output. withJournal is
    // false where a test supplies --journal itself or wants none.
    Outcome run(std::vector<std::string> args, bool withJournal = true) {
        if (withJournal) {
            // Both inserts go to the front, so the path goes in first and the option then lands
            // before it: --journal, path, then the command.
            args.insert(args.begin(), journal.string());
            args.insert(args.begin(), "--journal");
        }
        std::ostringstream out, err;
        // The current time is passed in, three days after the first session, so that stats counts
        // its days back from 2025-11-05 and not from the real date.
        const int status = runJournalCli(args, out, err, kSomeMorningUtcMs + 3 * 86400000);
        return {status, out.str(), err.str()};
    }
};

TEST_F(JournalCli, BadCommandLinesExitWithTwoAndTheUsage) {
    const struct {
        int line;
        std::vector<std::string> args;
    } cases[] = {
        {__LINE__, {}},
        {__LINE__, {"--journal"}},
        {__LINE__, {"--journal", "", "list"}},
        {__LINE__, {"remove", "1"}},
        {__LINE__, {"list", "--json"}},
        {__LINE__, {"list", "--csv", "--csv"}},
        {__LINE__, {"show"}},
        {__LINE__, {"show", "one"}},
        {__LINE__, {"show", "0"}},
        {__LINE__, {"show", "-3"}},
        {__LINE__, {"show", "1x"}},
        {__LINE__, {"show", "99999999999999999999999"}},
        {__LINE__, {"show", "1", "2"}},
        {__LINE__, {"export", "1"}},
        {__LINE__, {"export", "1", "--csv"}},
        {__LINE__, {"export", "1", "--pdf", "out.pdf"}},
        {__LINE__, {"export", "x", "--csv", "out.csv"}},
        {__LINE__, {"export", "1", "--csv", ""}},
        {__LINE__, {"stats", "--days"}},
        {__LINE__, {"stats", "--days", "0"}},
        {__LINE__, {"stats", "--days", "ten"}},
        {__LINE__, {"stats", "--weeks", "2"}},
    };
    // The fixture's journal is not passed, so the usage error has to come from the arguments
    // alone. The long number in the table doesn't fit 64 bits and must be refused, not wrapped or
    // cut.
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "line " << c.line);
        const Outcome r = run(c.args, false);
        EXPECT_EQ(r.status, kExitUsage);
        EXPECT_EQ(r.out, "");
        EXPECT_NE(r.err.find("Usage: stillpoint-journal"), std::string::npos) << r.err;
        // rfind from position 0 can match only at the very start, so this tests a prefix.
        EXPECT_EQ(r.err.rfind("stillpoint-journal: ", 0), 0U) << r.err;
    }
    // A bad command line is told before the journal is looked at.
    EXPECT_EQ(run({"--journal", (dir / "missing.sqlite3").string(), "show", "x"}, false).status, kExitUsage);
    // Asking for help is not an error: exit 0 and the usage on the output stream, which the
    // rejected command lines above must leave empty.
    const Outcome help = run({"--help"}, false);
    EXPECT_EQ(help.status, kExitOk);
    EXPECT_NE(help.out.find("Usage:"), std::string::npos);
}

TEST_F(JournalCli, JournalsAndSessionsThatCannotBeReadExitWithOneAndOneLine) {
    writeBytes(dir / "damaged.sqlite3", std::string(2048, 'q'));
    // The rows fail at different depths: no file, a file that is no database, an id that isn't
    // there, a session without raw samples, and an output path in a folder that doesn't exist. The
    // last row's id 1 stands for the first session inserted.
    const struct {
        int line;
        std::vector<std::string> args;
        const char* says;
    } cases[] = {
        {__LINE__, {"--journal", (dir / "missing.sqlite3").string(), "list"}, "there is no journal file"},
        {__LINE__, {"--journal", (dir / "damaged.sqlite3").string(), "list", "--csv"}, "damaged"},
        {__LINE__, {"--journal", (dir / "damaged.sqlite3").string(), "stats"}, "damaged"},
        {__LINE__, {"--journal", journal.string(), "show", "999"}, "no such session"},
        {__LINE__,
         {"--journal", journal.string(), "export", "999", "--csv", (dir / "x.csv").string()},
         "no such session"},
        {__LINE__,
         {"--journal", journal.string(), "export", std::to_string(open), "--edf", (dir / "x.edf").string()},
         "no raw EEG samples"},
        {__LINE__,
         {"--journal", journal.string(), "export", "1", "--csv", (dir / "no" / "x.csv").string()},
         "cannot be written"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "line " << c.line);
        const Outcome r = run(c.args, false);
        EXPECT_EQ(r.status, kExitUnreadable);
        // The CSV header begins with "id,", so with list --csv the damaged journal must be noticed
        // before a header is printed.
        EXPECT_EQ(r.out.find("id,"), std::string::npos);
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    }
    EXPECT_FALSE(std::filesystem::exists(dir / "x.edf"));
    EXPECT_EQ(fileBytes(dir / "damaged.sqlite3"), std::string(2048, 'q'));
}

TEST_F(JournalCli, ListAsCsvHasTheFixedHeaderAndOneRowPerSessionNewestFirst) {
    const Outcome r = run({"list", "--csv"});
    ASSERT_EQ(r.status, kExitOk) << r.err;
    EXPECT_EQ(r.err, "");
    // Empty fields mean no value, not 0: the open session has no ending and no end values, the
    // interrupted one has an ending but no end values, while its counted second is still given.
    EXPECT_EQ(r.out, "id,started_utc,seconds,ended,mean_level100,mean_level200,meditation_seconds\n" +
                         std::to_string(open) + ",2025-11-04T07:05:09Z,0,,,,\n" + std::to_string(interrupted) +
                         ",2025-11-03T07:05:09Z,1,interrupted,,,\n" + std::to_string(stopped) +
                         ",2025-11-02T07:05:09Z,3,stop,63,71,1\n");
}

TEST_F(JournalCli, ListShowStatsAndExportsSucceed) {
    const Outcome list = run({"list"});
    ASSERT_EQ(list.status, kExitOk) << list.err;
    // Local start time (UTC+1), duration, mean level, meditation time, how it ended.
    EXPECT_NE(list.out.find("2025-11-02  08:05:09      0:03    63        0:01  Stop"), std::string::npos) << list.out;
    EXPECT_NE(list.out.find("Interrupted"), std::string::npos);

    const Outcome show = run({"show", std::to_string(stopped)});
    ASSERT_EQ(show.status, kExitOk) << show.err;
    for (const char* text :
         {"Started: 2025-11-02 08:05:09 (UTC+01:00)", "Ended: Stop", "Mean level: 63/100, 71/200",
          "Status: Good meditation.", "Advice: Pay attention to the distractions & 'sinking' of the mind."}) {
        EXPECT_NE(show.out.find(text), std::string::npos) << text << "\n" << show.out;
    }
    const Outcome showInterrupted = run({"show", std::to_string(interrupted)});
    EXPECT_EQ(showInterrupted.status, kExitOk);
    EXPECT_NE(showInterrupted.out.find("End values: none"), std::string::npos);

    // Five days back from 2025-11-05 takes in both sessions below. The second figure fits minutes
    // with one decimal: 3 seconds are 0.05, shown as 0.1, and 1 second is 0.017, shown as 0.0.
    const Outcome stats = run({"stats", "--days", "5"});
    ASSERT_EQ(stats.status, kExitOk) << stats.err;
    EXPECT_NE(stats.out.find("2025-11-02         1       0.1        63.0"), std::string::npos) << stats.out;
    EXPECT_NE(stats.out.find("2025-11-03         1       0.0"), std::string::npos) << stats.out;

    EXPECT_EQ(run({"export", std::to_string(stopped), "--csv", (dir / "s.csv").string()}).status, kExitOk);
    EXPECT_EQ(fileBytes(dir / "s.csv").substr(0, 20), "second,sample_index,");
    EXPECT_EQ(run({"export", std::to_string(stopped), "--edf", (dir / "s.edf").string()}).status, kExitOk);
    // An EDF header opens with its version, a 0 padded with spaces to 8 characters.
    EXPECT_EQ(fileBytes(dir / "s.edf").substr(0, 8), "0       ");
}

// The built program, in a folder of its own: journal.sqlite3 there unless --journal is given.
TEST_F(JournalCli, TheProgramUsesTheJournalOfItsCurrentFolderAndItsExitStatus) {
    // Runs the executable with the fixture's folder as its current folder, so the journal made by
    // SetUp is found without --journal.
    auto program = [&](const std::vector<std::string>& args) {
        const test_support::Finished run =
            test_support::runToEnd(STILLPOINT_JOURNAL_CLI, {.arguments = args, .folder = dir.path()});
        return Outcome{run.status, run.output, run.errors};
    };
    const Outcome list = program({"list", "--csv"});
    EXPECT_EQ(list.status, 0) << list.err;
    EXPECT_EQ(list.out.substr(0, list.out.find('\n')),
              "id,started_utc,seconds,ended,mean_level100,mean_level200,meditation_seconds");
    EXPECT_EQ(std::count(list.out.begin(), list.out.end(), '\n'), 4);
    const Outcome missing = program({"--journal", "other.sqlite3", "list"});
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.err, "stillpoint-journal: other.sqlite3: there is no journal file\n");
    EXPECT_FALSE(std::filesystem::exists(dir / "other.sqlite3"));
    const Outcome bad = program({"frobnicate"});
    EXPECT_EQ(bad.status, 2);
}

// Exports that must not happen, run by the built program: each exits with 1 and one line, and the
// file it named is exactly as it was (a device, the journal itself, a file under a size limit).
TEST_F(JournalCli, AnExportNeverHarmsTheFileItNamesWhenItCannotBeDone) {
    // A session long enough that both exports pass a file-size limit of 80 blocks (40 or 80 kB,
    // whichever block the shell counts in; reading the journal needs its 32 kB -shm file).
    std::int64_t longer = 0;
    {
        Error e;
        auto store = Store::open(journal, Store::Mode::Write, e);
        ASSERT_TRUE(store) << e.message;
        ASSERT_TRUE(store->begin(e));
        longer = store->insertSession(startAt(kSomeMorningUtcMs + 3 * 86400000, 3600), e).value_or(0);
        // 1000 seconds of 512 two-byte samples make about 1 MB as EDF, far over the limit.
        const std::vector<std::int16_t> raw(512, -7);
        for (int n = 1; n <= 1000; ++n) {
            ASSERT_TRUE(store->insertSecond(longer, n, 512 * (n - 1), secondNumber(n), e));
            ASSERT_TRUE(store->insertRawBlock(longer, n - 1, raw.data(), raw.size(), e));
        }
        ASSERT_TRUE(store->addSeconds(longer, 1000, e));
        ASSERT_TRUE(store->finishSession(longer, endValues(EndReason::Stop, 1000), kSomeMorningUtcMs + 1000000, e));
        ASSERT_TRUE(store->commit(e));
    }
    const std::string id = std::to_string(longer);
    // Taken after the block above has closed its store, so any later difference comes from an
    // export.
    const std::string journalBytes = fileBytes(journal);
    writeBytes(dir / "kept.csv", "my own notes\n");
    std::filesystem::create_directory(dir / "folder");
    std::filesystem::create_symlink(journal, dir / "link.csv");
    // The shell sets the file-size limit and exec then turns it into the program, which inherits
    // the limit and whose exit status is the one returned. The program's path arrives as $0 and
    // its arguments as $@, so none is parsed as shell text. Going over the limit raises SIGXFSZ,
    // which ends a process by default, yet exit 1 and one message are expected.
    auto program = [&](const std::vector<std::string>& args, const std::string& limit = {}) {
        std::vector<std::string> shellArgs = {
            "-c", (limit.empty() ? "" : "ulimit -f " + limit + "; ") + "exec \"$0\" \"$@\"", STILLPOINT_JOURNAL_CLI};
        shellArgs.insert(shellArgs.end(), args.begin(), args.end());
        const test_support::Finished run =
            test_support::runToEnd("/bin/sh", {.arguments = shellArgs, .folder = dir.path()});
        return Outcome{run.status, run.output, run.errors};
    };
    // --force allows replacing an ordinary file and nothing else: the journal, its -wal and -shm
    // names, a folder and a device stay refused. link.csv is a symlink to the journal, so
    // comparing the names as typed would not recognise it.
    const struct {
        int line;
        std::vector<std::string> args;
        std::string limit;
        const char* says;
    } cases[] = {
        {__LINE__, {"export", id, "--csv", "journal.sqlite3"}, "", "it belongs to the journal"},
        {__LINE__, {"export", id, "--csv", "journal.sqlite3", "--force"}, "", "it belongs to the journal"},
        {__LINE__, {"export", id, "--edf", "journal.sqlite3-wal", "--force"}, "", "it belongs to the journal"},
        {__LINE__, {"export", id, "--csv", "journal.sqlite3-shm"}, "", "it belongs to the journal"},
        {__LINE__, {"export", id, "--csv", "link.csv", "--force"}, "", "it belongs to the journal"},
        {__LINE__, {"export", id, "--csv", "kept.csv"}, "", "the file exists already"},
        {__LINE__, {"export", id, "--edf", "kept.csv"}, "", "the file exists already"},
        {__LINE__, {"export", id, "--csv", "folder", "--force"}, "", "it is a folder"},
        {__LINE__, {"export", id, "--force", "--edf", "/dev/null"}, "", "not a regular file"},
        {__LINE__, {"export", id, "--csv", "/dev/null", "--force"}, "", "not a regular file"},
        {__LINE__, {"export", id, "--csv", "kept.csv", "--force"}, "80", "cannot be written"},
        {__LINE__, {"export", id, "--edf", "kept.csv", "--force"}, "80", "cannot be written"},
        {__LINE__, {"export", id, "--edf", "new.edf"}, "80", "cannot be written"},
    };
    // Rows with the limit fail partway through writing. Where they name kept.csv with --force, it
    // must still hold its old text, so the new content may not go straight into the named file.
    // All rows leave kept.csv alone, which is why the replacing runs come after this loop.
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "line " << c.line);
        const Outcome r = program(c.args, c.limit);
        EXPECT_EQ(r.status, kExitUnreadable) << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        EXPECT_EQ(fileBytes(journal), journalBytes);
        EXPECT_EQ(fileBytes(dir / "kept.csv"), "my own notes\n");
        // A finished file renamed over the target would turn the device into a regular file.
        EXPECT_TRUE(std::filesystem::is_character_file("/dev/null"));
        EXPECT_TRUE(std::filesystem::is_empty(dir / "folder"));
        // No half-written file is left behind.
        EXPECT_EQ(filesBeside(journal), (std::vector<std::string>{"folder", "kept.csv", "link.csv"}));
    }
    // Without the limit, and asked to, the exports replace the file.
    for (const char* kind : {"--csv", "--edf"}) {
        SCOPED_TRACE(kind);
        const Outcome r = program({"export", id, kind, "kept.csv", "--force"});
        EXPECT_EQ(r.status, kExitOk) << r.err;
        // 80 kB is the larger reading of 80 blocks, so this shows that both kinds of export are
        // too big for the limit used above.
        EXPECT_GT(std::filesystem::file_size(dir / "kept.csv"), 80U * 1024U);
        struct stat info {};
        ASSERT_EQ(::stat((dir / "kept.csv").c_str(), &info), 0);
        // st_mode also carries the file type, so only the permission bits are compared.
        EXPECT_EQ(info.st_mode & 0777, 0600U);  // EEG data
    }
    EXPECT_EQ(fileBytes(journal), journalBytes);
}

}  // namespace
}  // namespace stillpoint::journal_test
