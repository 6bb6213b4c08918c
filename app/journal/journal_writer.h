// The journal writer: takes a session's records from any thread and writes them to the journal on
// a thread of its own, so that no caller ever waits for the disk or for SQLite.
//
// Calls and threads:
//   beginSession      when a session begins (algorithm library's dispatcher thread, or session control)
//   addSecond         once per counted second (dispatcher thread)
//   addRawSamples     raw EEG samples, in blocks of any size (packet reader thread)
//   addEvent          pause, resume, signal lost, signal back (any thread)
//   endSession        when the session has ended, with the values the window showed (UI thread or
//                     session control)
// Each of these only appends to a queue under a short lock (no allocation for raw samples once the
// queue has grown, no system call, never a wait for SQLite) and may be called from any thread at
// any time, even while the journal cannot be written. Records are journalled in the order the
// calls were made. Seconds, samples and events outside a session (before beginSession or after
// endSession) are dropped; a beginSession while a session is open first closes that one as
// interrupted.
//
// The writer thread opens the journal (closing sessions left open by an earlier run as
// "interrupted"), then every commit interval (2 s unless set otherwise, at most 5 s) writes what is
// queued in one transaction, a session's end included. A crash, a kill or a power cut thus loses at
// most the last commit interval of a session.
//
// One program per journal writes it: the writer holds an flock on "<journal>.lock" (created 0600
// beside it) for as long as it runs, so a crash leaves nothing stale. A second writer on the same
// journal finds the lock taken, reports that another Stillpoint writes the journal, drops its
// records and never touches the journal; it takes the journal over once the lock is free again.
//
// When the journal cannot be opened (damaged, foreign or newer file, read-only folder), the writer
// reports it, on the writer thread, with a short text for the status line, and from then on drops
// the records it takes over, saying again every noticeInterval while a session's seconds are lost.
// The file itself is left as it is. startNewJournal() sets such a file aside and begins a fresh
// journal.
//
// A write that fails (a full disk, a lock held too long by another connection) costs nothing at
// first: the batch is rolled back and kept with everything queued after it, the session stays open,
// and the writer tries again after a pause that grows from retryDelay up to maxRetryDelay. While
// it fails the report callback says so again every noticeInterval; records are lost only when the
// waiting ones exceed an hour of signal (said again while it lasts), or when the program ends before
// the journal can be written. When writing works again the writer reports that too.
//
// Should the row of the session being written vanish (a hand-edited journal), the writer reports it
// and drops that session's records instead of writing under its id.
//
// stop() (and the destructor) writes what is still queued, commits, and ends the thread: it waits
// for that last commit, a matter of milliseconds.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "journal_records.h"
#include "journal_store.h"

namespace stillpoint::journal {

// What the writer tells the program about the journal.
struct Report {
    bool writing = false;  // true: the journal is being written (again); false: it is not
    Problem problem = Problem::None;
    std::string text;  // one line for the status line
};

// The lock file that marks the program writing a journal.
std::filesystem::path lockFileOf(const std::filesystem::path& journalFile);

class Writer {
public:
    using ReportCallback = std::function<void(const Report&)>;

    using Answer = std::function<void(const Report&)>;

    struct Options {
        std::chrono::milliseconds commitInterval{2000};
        Store::Options store;                             // passed to the journal's connection
        std::chrono::milliseconds retryDelay{250};        // the first pause after a failed write
        std::chrono::milliseconds maxRetryDelay{5000};    // the longest
        std::chrono::milliseconds noticeInterval{10000};  // how often a lasting failure is said again
    };

    // Starts the writer thread, which opens `file`. The callback runs on the writer thread; it must
    // not block and must not call the writer (hand the text to the UI thread).
    Writer(std::filesystem::path file, ReportCallback report);
    Writer(std::filesystem::path file, ReportCallback report, Options options);
    ~Writer();
    Writer(const Writer&) = delete;
    Writer& operator=(const Writer&) = delete;

    void beginSession(SessionStart start);
    void addSecond(const SecondValues& values);
    void addRawSamples(const std::int16_t* samples, std::size_t count);
    void addEvent(EventKind kind);
    void endSession(SessionEnd end);

    // When this program's journal cannot be opened or written: renames the file aside
    // (setJournalAside) and opens a new one; the outcome comes through the report callback and
    // through `answer` (on the writer thread, like the callback). Does nothing but answer while the
    // journal is being written, or while another program writes it. Does not wait.
    void startNewJournal(Answer answer = {});

    // The writer's last report (writing, with no text, before there is any).
    Report state() const;

    // Writes and commits everything queued so far and waits for it (not for the UI thread: tests,
    // and a program that must know its journal is on disk).
    void flush();
    // Writes what is queued, commits, closes the journal and ends the thread. Later calls of the
    // adding functions are dropped.
    void stop();

    // False while the journal cannot be opened or written (until it works again).
    bool writing() const { return !dropping_.load() && !failing_.load(); }
    // Transactions committed so far (for tests of the batching).
    std::uint64_t commits() const { return commits_.load(); }

private:
    struct RawRun {
        std::size_t count;
    };
    struct Event {
        EventKind kind;
        std::int64_t atUtcMs;
    };
    struct End {
        SessionEnd values;
        std::int64_t atUtcMs;
    };
    // The rare records are held by pointer, so the queue's items stay the size of a second.
    using Item = std::variant<SecondValues, RawRun, Event, std::unique_ptr<SessionStart>, std::unique_ptr<End>>;

    struct Queue {
        std::vector<Item> items;
        std::vector<std::int16_t> raw;  // the samples of the RawRun items, in order
    };

    // Where the writing of the open session stands; kept aside before a batch and put back when
    // the batch fails, so that its retry writes the same rows.
    struct Cursor {
        std::int64_t session = 0;  // id of the open session in the journal; 0: none
        std::int32_t secondsWritten = 0;
        std::int32_t secondsNotCounted = 0;  // written seconds not yet added to the session's count
        std::int64_t rawReceived = 0;
        std::int64_t rawBlocksWritten = 0;
        std::vector<std::int16_t> rawCarry;  // samples not yet written as a whole block
    };

    void run();
    bool takeLock(Error& error);
    bool openStore();
    void fail(const Error& error);
    void keep(Queue& incoming);
    void writePending(bool now);
    bool writeBatch(Error& error);
    bool write(const Queue& batch, Error& error);
    bool writeRawBlocks(Error& error);
    bool writePendingSeconds(Error& error);
    bool closeOpenSession(const End* end, Error& error);
    void newJournal(const Answer& answer);
    void notice();
    void say(const Report& report);
    bool adding(std::unique_lock<std::mutex>& lock);

    const std::filesystem::path file_;
    const ReportCallback report_;
    const Options options_;

    // Shared between the callers and the writer thread, under mutex_.
    std::mutex mutex_;
    std::condition_variable wake_;
    Queue queue_;
    bool sessionOpen_ = false;  // as the callers see it: between beginSession and endSession
    bool stopRequested_ = false;
    bool threadDone_ = false;
    bool urgent_ = false;  // write without waiting for the interval (flush)
    bool newJournalRequested_ = false;
    std::vector<Answer> newJournalAnswers_;
    std::uint64_t flushRequested_ = 0;
    std::uint64_t flushDone_ = 0;
    std::condition_variable flushed_;

    std::atomic<bool> dropping_{false};  // the journal is not open: records are dropped at once
    std::atomic<bool> failing_{false};   // writes fail: records wait in pending_
    std::atomic<std::uint64_t> commits_{0};

    mutable std::mutex stateMutex_;
    Report state_{true, Problem::None, {}};

    // Writer thread only.
    std::unique_ptr<Store> store_;
    int lockFd_ = -1;
    Problem openProblem_ = Problem::None;  // why the journal is not open
    Cursor cursor_;
    Queue pending_;  // records not yet written: a failed batch and what came after it
    Queue spare_;    // the callers' queue taken over; its capacity is handed back to them
    Error lastError_;
    int failures_ = 0;        // consecutive failed writes
    std::uint64_t lost_ = 0;  // records dropped because too many waited
    std::uint64_t droppedNoticed_ = 0;
    std::chrono::steady_clock::time_point retryAt_{};
    std::chrono::steady_clock::time_point failingSince_{};
    std::chrono::steady_clock::time_point lastNotice_{};

    std::thread thread_;
};

}  // namespace stillpoint::journal
