// A process writing a session is killed with SIGKILL: the journal keeps every second committed
// more than one commit interval before the kill, the next writer closes the session as
// "interrupted", and the file passes SQLite's integrity check.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sqlite3.h>

#include <cstdio>
#include <thread>

#include <gtest/gtest.h>

#include "journal_store.h"
#include "journal_test_support.h"
#include "journal_writer.h"

namespace stillpoint::journal_test {
using namespace stillpoint::journal;

namespace {

using namespace std::chrono_literals;

// The child: a session at 100 seconds a second, each second's number written to `pipe` once the
// writer has taken it. It never ends by itself.
[[noreturn]] void writeUntilKilled(const std::filesystem::path& file, int pipe, std::chrono::milliseconds interval) {
    Writer::Options options;
    options.commitInterval = interval;
    Writer writer(file, nullptr, options);
    writer.beginSession(startAt(kSomeMorningUtcMs));
    std::vector<std::int16_t> samples(512, 9);
    for (std::int32_t n = 1;; ++n) {
        writer.addSecond(secondNumber(n));
        writer.addRawSamples(samples.data(), samples.size());
        if (::write(pipe, &n, sizeof n) != static_cast<ssize_t>(sizeof n)) ::_exit(3);
        std::this_thread::sleep_for(10ms);
    }
}

TEST(JournalCrash, AKilledSessionIsKeptUpToTheLastCommitAndClosedAsInterrupted) {
    test_support::TempFolder dir;
    const auto file = dir / kJournalFileName;
    constexpr auto kInterval = 200ms;
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(fds[0]);
        writeUntilKilled(file, fds[1], kInterval);
    }
    ::close(fds[1]);
    std::int32_t last = 0;
    while (last < 150) {
        std::int32_t n = 0;
        if (::read(fds[0], &n, sizeof n) != static_cast<ssize_t>(sizeof n)) break;
        last = n;
    }
    ASSERT_EQ(::kill(child, SIGKILL), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ::close(fds[0]);
    ASSERT_TRUE(WIFSIGNALED(status));
    ASSERT_GE(last, 150);

    {
        Writer next(file, nullptr);  // opening closes the session left open
        next.flush();
    }
    Error e;
    auto store = Store::open(file, Store::Mode::Read, e);
    ASSERT_TRUE(store) << e.message;
    const auto list = store->listSessions(e);
    ASSERT_TRUE(list);
    ASSERT_EQ(list->size(), 1U);
    EXPECT_EQ((*list)[0].ended, EndReason::Interrupted);
    // At 100 seconds a second, one interval is 20 seconds; allow a second more for a slow commit.
    const std::int32_t kept = (*list)[0].seconds;
    EXPECT_LE(kept, last + 1);
    EXPECT_GE(kept, last - 20 - 100) << "kept " << kept << " of " << last;
    const auto seconds = store->seconds((*list)[0].id, e);
    ASSERT_TRUE(seconds);
    EXPECT_EQ(static_cast<std::int32_t>(seconds->size()), kept);
    for (std::size_t i = 0; i < seconds->size(); ++i) ASSERT_EQ((*seconds)[i].second, static_cast<std::int32_t>(i + 1));

    sqlite3_stmt* s = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(store->connection(), "PRAGMA integrity_check", -1, &s, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(s), SQLITE_ROW);
    EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(s, 0)), "ok");
    sqlite3_finalize(s);
}

}  // namespace
}  // namespace stillpoint::journal_test
