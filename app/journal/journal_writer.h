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
// When the journal cannot be opened or written (damaged, foreign or newer file, read-only folder,
// full disk), the writer calls the report callback once, on the writer thread, with a short text
// for the status line, and from then on drops every record at once. The file itself is left as it
// is. startNewJournal() sets such a file aside and begins a fresh journal.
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
    bool writing = false;  // true: the journal is being written (again); false: records are dropped
    Problem problem = Problem::None;
    std::string text;  // one line for the status line
};

class Writer {
public:
    using ReportCallback = std::function<void(const Report&)>;

    struct Options {
        std::chrono::milliseconds commitInterval{2000};
        Store::Options store;  // passed to the journal's connection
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

    // When the journal is not being written: renames the file aside (setJournalAside) and opens a
    // new one; the outcome comes through the report callback. Does nothing while the journal is
    // being written. Does not wait.
    void startNewJournal();

    // Writes and commits everything queued so far and waits for it (not for the UI thread: tests,
    // and a program that must know its journal is on disk).
    void flush();
    // Writes what is queued, commits, closes the journal and ends the thread. Later calls of the
    // adding functions are dropped.
    void stop();

    // False once the journal could not be opened or written (until a new journal works).
    bool writing() const { return !dropping_.load(); }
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

    void run();
    bool openStore();
    void fail(const Error& error);
    void process(Queue& batch);
    bool write(const Queue& batch, Error& error);
    bool writeRawBlocks(Error& error);
    bool writePendingSeconds(Error& error);
    bool closeOpenSession(const End* end, Error& error);
    void newJournal();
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
    std::uint64_t flushRequested_ = 0;
    std::uint64_t flushDone_ = 0;
    std::condition_variable flushed_;

    std::atomic<bool> dropping_{false};
    std::atomic<std::uint64_t> commits_{0};

    // Writer thread only.
    std::unique_ptr<Store> store_;
    std::int64_t session_ = 0;  // id of the open session in the journal; 0: none
    std::int32_t secondsWritten_ = 0;
    std::int32_t secondsNotCounted_ = 0;  // written seconds not yet added to the session's count
    std::int64_t rawReceived_ = 0;
    std::int64_t rawBlocksWritten_ = 0;
    std::vector<std::int16_t> rawCarry_;  // samples not yet written as a whole block
    bool reported_ = false;
    Queue spare_;  // the batch being written; its capacity is handed back to the callers' queue

    std::thread thread_;
};

}  // namespace stillpoint::journal
