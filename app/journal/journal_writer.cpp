/*
 * Carries a session's records from the calling threads to the journal store on one writer thread.
 * The public calls append to queue_ under mutex_; a round of run() swaps that queue out, keep()
 * joins it to pending_, and writePending() writes the lot in one transaction. cursor_ carries the
 * open session's numbering from batch to batch and is put back when a batch fails. Two failure
 * states steer the loop: dropping_ when the journal could not be opened, failing_ when writes fail
 * and records wait.
 */
#include "journal_writer.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

namespace stillpoint::journal {

namespace {

// Records wait while writes fail, up to an hour of signal; beyond that new seconds and samples are
// dropped (a session's start, end and events still wait).
constexpr std::size_t kMaxWaitingSamples = static_cast<std::size_t>(kRawSampleRate) * 3600;
// One second value and one merged run of samples per second make about 7200 items an hour; 14400
// leaves as much again for events and split runs.
constexpr std::size_t kMaxWaitingItems = 4 * 3600;

std::string notWrittenText(const Error& error) {
    std::string text = "Practice journal not written: " + problemText(error.problem);
    if (error.problem == Problem::InUse) text += "; sessions of this one are not recorded";
    return text + ".";
}

long long secondsSince(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - since).count();
}

}  // namespace

std::filesystem::path lockFileOf(const std::filesystem::path& journalFile) {
    return std::filesystem::path(journalFile.string() + ".lock");
}

Writer::Writer(std::filesystem::path file, ReportCallback report)
    : Writer(std::move(file), std::move(report), Options{}) {}

Writer::Writer(std::filesystem::path file, ReportCallback report, Options options)
    : file_(std::move(file)), report_(std::move(report)), options_(options) {
    thread_ = std::thread([this] { run(); });
}

Writer::~Writer() { stop(); }

// Called with the lock held: false when the record is to be dropped.
bool Writer::adding(std::unique_lock<std::mutex>&) { return !stopRequested_ && sessionOpen_; }

void Writer::beginSession(SessionStart start) {
    if (start.startedUtcMs == 0) {
        start.startedUtcMs = nowUtcMs();
        start.utcOffsetSeconds = localUtcOffsetSeconds(start.startedUtcMs);
    }
    std::unique_lock lock(mutex_);
    if (stopRequested_) return;
    // Flag and start record change under one lock, so no second or sample can get ahead of the
    // start. A session still open is not ended here: write() closes it on reaching the new start.
    sessionOpen_ = true;
    queue_.items.emplace_back(std::make_unique<SessionStart>(std::move(start)));
}

void Writer::addSecond(const SecondValues& values) {
    std::unique_lock lock(mutex_);
    if (!adding(lock)) return;
    queue_.items.emplace_back(values);
}

void Writer::addRawSamples(const std::int16_t* samples, std::size_t count) {
    if (count == 0 || samples == nullptr) return;
    std::unique_lock lock(mutex_);
    if (!adding(lock)) return;
    // The samples lie in one flat vector and the items hold only counts, so the counts must add up
    // to raw.size(); write() finds a run by summing those before it.
    queue_.raw.insert(queue_.raw.end(), samples, samples + count);
    // Consecutive blocks make one run.
    if (!queue_.items.empty()) {
        // Only the last item may grow, so a run keeps its place among seconds and events. Blocks
        // of 100 and 50, a second, then 30 give runs of 150 and 30.
        if (auto* run = std::get_if<RawRun>(&queue_.items.back())) {
            run->count += count;
            return;
        }
    }
    queue_.items.emplace_back(RawRun{count});
}

void Writer::addEvent(EventKind kind) {
    const std::int64_t at = nowUtcMs();
    std::unique_lock lock(mutex_);
    if (!adding(lock)) return;
    queue_.items.emplace_back(Event{kind, at});
}

void Writer::endSession(SessionEnd end) {
    const std::int64_t at = nowUtcMs();
    std::unique_lock lock(mutex_);
    if (!adding(lock)) return;
    sessionOpen_ = false;
    // No wake-up: waking the writer would cost the caller a system call and often a thread switch;
    // the end goes out with the next commit, within the interval.
    queue_.items.emplace_back(std::make_unique<End>(End{std::move(end), at}));
}

// Requests made before the writer's next round share one new journal, and each answer gets its
// outcome. After stop() a request is dropped and its answer is not called.
void Writer::startNewJournal(Answer answer) {
    {
        std::lock_guard lock(mutex_);
        if (stopRequested_) return;
        newJournalRequested_ = true;
        if (answer) newJournalAnswers_.push_back(std::move(answer));
    }
    wake_.notify_one();
}

Report Writer::state() const {
    std::lock_guard lock(stateMutex_);
    return state_;
}

// Takes a number and waits for a round that has read it. If flushes 1 and 2 come before the same
// round, it sets flushDone_ to 2 and frees both. The wait ends after the attempt: if the write
// fails, the records stay in pending_.
void Writer::flush() {
    std::unique_lock lock(mutex_);
    if (threadDone_) return;
    const std::uint64_t id = ++flushRequested_;
    urgent_ = true;
    wake_.notify_one();
    flushed_.wait(lock, [&] { return flushDone_ >= id || threadDone_; });
}

// The flag shuts out new records first; the thread then makes a last round with what was queued
// before. The report callback must not call this, since a thread cannot join itself.
void Writer::stop() {
    {
        std::lock_guard lock(mutex_);
        stopRequested_ = true;
    }
    wake_.notify_one();
    if (thread_.joinable()) thread_.join();
}

// ---- The writer thread ----

void Writer::run() {
    openStore();
    std::unique_lock lock(mutex_);
    for (;;) {
        auto wait = options_.commitInterval;
        if (failing_.load()) {
            const auto untilRetry =
                std::chrono::duration_cast<std::chrono::milliseconds>(retryAt_ - std::chrono::steady_clock::now());
            // While writes fail, the wait ends at the retry time if that comes before the
            // interval; a time already past becomes 0.
            wait = std::clamp(untilRetry, std::chrono::milliseconds(0), wait);
        }
        // The condition is tested before waiting too, so a request made during the last round's
        // writing is not missed. Ordinary records wake nobody; the timeout collects them.
        wake_.wait_for(lock, wait, [&] { return stopRequested_ || urgent_ || newJournalRequested_; });
        // keep() left spare_ empty, so callers get back an empty queue that has kept its capacity.
        // The flags and the flush number are read under this same lock, so that they belong to
        // exactly the records taken here.
        std::swap(queue_, spare_);
        const bool urgent = std::exchange(urgent_, false);
        const std::uint64_t flushId = flushRequested_;
        const bool stopping = stopRequested_;
        const bool newJournalWanted = std::exchange(newJournalRequested_, false);
        std::vector<Answer> answers = std::move(newJournalAnswers_);
        newJournalAnswers_.clear();
        lock.unlock();

        if (newJournalWanted) {
            newJournal(answers.empty() ? Answer{} : [&answers](const Report& r) {
                for (const Answer& a : answers) a(r);
            });
        }
        // Another program wrote the journal: it may have ended meanwhile.
        if (!store_ && openProblem_ == Problem::InUse && std::chrono::steady_clock::now() >= retryAt_) {
            // retryAt_ can serve here as well, because without a store no failed write sets it. It
            // starts at zero, so the first round tries at once and later tries come maxRetryDelay
            // apart; fail() stays quiet while the reason is unchanged.
            retryAt_ = std::chrono::steady_clock::now() + options_.maxRetryDelay;
            if (openStore()) say(Report{true, Problem::None, "Practice journal: sessions are recorded again."});
        }
        keep(spare_);
        writePending(urgent || stopping);
        if (!stopping) {
            notice();
        } else if (!pending_.items.empty() && store_) {
            say(Report{false, lastError_.problem, notWrittenText(lastError_) + " The records that waited are lost."});
        }

        lock.lock();
        flushDone_ = flushId;
        flushed_.notify_all();
        if (stopping) break;
    }
    threadDone_ = true;
    flushed_.notify_all();
    lock.unlock();
    // A session still open stays open in the journal: the next start closes it as interrupted.
    store_.reset();
    // The lock is released after the store is closed, so another writer cannot take over while
    // this connection is still open.
    if (lockFd_ >= 0) ::close(lockFd_);
    lockFd_ = -1;
}

bool Writer::takeLock(Error& error) {
    if (lockFd_ >= 0) return true;
    const std::filesystem::path lockFile = lockFileOf(file_);
    // Without O_CLOEXEC a child program could inherit the descriptor and hold the flock after this
    // program has ended. The file is left in place on exit: its presence means nothing, only the
    // flock on it counts.
    const int fd = ::open(lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        // A folder that cannot be written: opening the journal says so.
        if (errno == EACCES || errno == EPERM || errno == EROFS) return true;
        error.problem = Problem::CannotOpen;
        error.message = lockFile.filename().string() + ": " + std::strerror(errno);
        return false;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        error.problem = Problem::InUse;
        error.message = file_.filename().string() + ": " + problemText(Problem::InUse);
        return false;
    }
    lockFd_ = fd;
    return true;
}

bool Writer::openStore() {
    Error error;
    if (!takeLock(error)) {
        fail(error);
        return false;
    }
    store_ = Store::open(file_, Store::Mode::Write, options_.store, error);
    if (!store_) {
        fail(error);
        return false;
    }
    // The lock has to be tried before this step: closing the sessions marked open would otherwise
    // also end one that another program is recording.
    if (!store_->begin(error) || !store_->closeOpenSessions(error) || !store_->commit(error)) {
        store_->rollback();
        fail(error);
        return false;
    }
    commits_.fetch_add(1);
    openProblem_ = Problem::None;
    dropping_.store(false);
    return true;
}

// The journal cannot be opened: said once for each reason, and the records are dropped from now on.
void Writer::fail(const Error& error) {
    // Compared before the fields below are overwritten, so that repeated tries with the same
    // result are reported once.
    const bool news = !dropping_.load() || openProblem_ != error.problem;
    dropping_.store(true);
    failing_.store(false);
    failures_ = 0;
    openProblem_ = error.problem;
    store_.reset();
    cursor_ = Cursor{};
    if (news) {
        lastNotice_ = std::chrono::steady_clock::now();
        // Losses up to now count as told, so notice() speaks again only after noticeInterval and
        // only if more seconds have gone.
        droppedNoticed_ = lost_;
        say(Report{false, error.problem, notWrittenText(error)});
    }
}

// Takes the callers' records over. Beyond the waiting limit, seconds and samples are dropped.
void Writer::keep(Queue& incoming) {
    if (incoming.items.empty()) return;
    if (pending_.items.empty()) {
        std::swap(pending_, incoming);
    } else if (pending_.raw.size() + incoming.raw.size() <= kMaxWaitingSamples &&
               pending_.items.size() + incoming.items.size() <= kMaxWaitingItems) {
        std::move(incoming.items.begin(), incoming.items.end(), std::back_inserter(pending_.items));
        pending_.raw.insert(pending_.raw.end(), incoming.raw.begin(), incoming.raw.end());
    } else {
        // A run is dropped together with its samples, as incoming.raw is not copied either, so the
        // counts in pending_ still match pending_.raw. The records that have waited longest are
        // kept.
        for (Item& item : incoming.items) {
            if (std::holds_alternative<SecondValues>(item)) {
                ++lost_;
            } else if (!std::holds_alternative<RawRun>(item)) {
                pending_.items.push_back(std::move(item));  // session marks and events are never dropped
            }
        }
    }
    incoming.items.clear();
    incoming.raw.clear();
}

void Writer::writePending(bool now) {
    if (pending_.items.empty()) return;
    if (!store_) {
        // Not open: the seconds of a running session are lost.
        for (const Item& item : pending_.items) lost_ += std::holds_alternative<SecondValues>(item) ? 1 : 0;
        pending_.items.clear();
        pending_.raw.clear();
        return;
    }
    const auto clock = std::chrono::steady_clock::now();
    // A flush or a stop does not sit out the pause; otherwise the records stay in pending_ and
    // keep() adds to them.
    if (failures_ > 0 && !now && clock < retryAt_) return;
    // The second pass is for a removed session only. It starts with no session in the cursor, so
    // it cannot take that branch again and ends in a return.
    for (int attempt = 0; attempt < 2; ++attempt) {
        Error error;
        Cursor saved = cursor_;
        if (writeBatch(error)) {
            commits_.fetch_add(1);
            pending_.items.clear();
            pending_.raw.clear();
            if (failures_ > 0) {
                failures_ = 0;
                failing_.store(false);
                say(Report{true, Problem::None, "Practice journal written again."});
            }
            return;
        }
        // The rollback took the rows back, so the counters must go back too, or the retry would
        // number the same seconds further on.
        cursor_ = std::move(saved);
        if (error.problem == Problem::NoSuchSession && cursor_.session != 0) {
            // The session's row was removed under the writer: its records go nowhere.
            say(Report{true, Problem::NoSuchSession,
                       "Practice journal: the session being recorded was removed from the journal; "
                       "the rest of it is not recorded."});
            // With no session in the cursor, write() passes over items up to the next
            // SessionStart, so a session that begins later in this batch is still recorded.
            cursor_ = Cursor{};
            continue;
        }
        lastError_ = error;
        if (failures_++ == 0) {
            failingSince_ = clock;
            // A zero time makes the notice interval look long past, so notice() reports the first
            // failure in this same round.
            lastNotice_ = {};
            failing_.store(true);
        }
        // failures_ is already raised here: with the default options 1 gives 250 ms, 2 gives 500,
        // 5 gives 4000, and 6 would give 8000 but is cut to 5000. The limit of 16 keeps the shift
        // from overflowing in a long failure.
        const auto delay = std::min<std::chrono::milliseconds>(
            options_.retryDelay * (1LL << std::min(failures_ - 1, 16)), options_.maxRetryDelay);
        retryAt_ = clock + delay;
        return;
    }
}

// Reads pending_ without changing it, so a failed batch can be tried again as it was. The rest of
// the signal and the second count share the transaction with their rows, so they are kept or
// undone together.
bool Writer::writeBatch(Error& error) {
    if (!store_->begin(error)) return false;
    if (!write(pending_, error) || !writeRawBlocks(error) || !writePendingSeconds(error) || !store_->commit(error)) {
        store_->rollback();
        return false;
    }
    return true;
}

// Says again, every notice interval, that records wait or are being lost.
void Writer::notice() {
    const auto now = std::chrono::steady_clock::now();
    if (now - lastNotice_ < options_.noticeInterval) return;
    if (failing_.load()) {
        lastNotice_ = now;
        std::string text = notWrittenText(lastError_);
        text.pop_back();
        // lost_ runs over the writer's whole life and droppedNoticed_ is the figure last told, so
        // this asks whether more has gone since.
        if (lost_ > droppedNoticed_) {
            text += "; records are being lost (" + std::to_string(lost_) + " seconds so far).";
            droppedNoticed_ = lost_;
        } else {
            text += "; retrying, the records of the last " + std::to_string(secondsSince(failingSince_)) +
                    " s wait to be written.";
        }
        say(Report{false, lastError_.problem, text});
    } else if (!store_ && lost_ > droppedNoticed_) {
        lastNotice_ = now;
        droppedNoticed_ = lost_;
        Error error;
        error.problem = openProblem_;
        std::string text = notWrittenText(error);
        say(Report{false, openProblem_, text + " " + std::to_string(lost_) + " seconds of practice not recorded."});
    }
}

void Writer::say(const Report& report) {
    {
        std::lock_guard lock(stateMutex_);
        state_ = report;
    }
    if (report_) report_(report);
}

// Turns the items into rows in queue order. Items that find no open session are skipped without an
// error, which is how the rest of a removed session is dropped.
bool Writer::write(const Queue& batch, Error& error) {
    Cursor& c = cursor_;
    std::size_t rawPos = 0;
    for (const Item& item : batch.items) {
        if (const auto* startItem = std::get_if<std::unique_ptr<SessionStart>>(&item)) {
            const SessionStart* start = startItem->get();
            if (c.session != 0 && !closeOpenSession(nullptr, error)) return false;
            const auto id = store_->insertSession(*start, error);
            if (!id) return false;
            c = Cursor{};
            c.session = *id;
        } else if (const auto* second = std::get_if<SecondValues>(&item)) {
            if (c.session == 0) continue;
            if (!store_->insertSecond(c.session, c.secondsWritten + 1, c.rawReceived, *second, error)) return false;
            ++c.secondsWritten;
            ++c.secondsNotCounted;
        } else if (const auto* run = std::get_if<RawRun>(&item)) {
            const std::size_t from = rawPos;
            // Moves on even if the run is skipped: after a skipped run of 300 samples the next one
            // still starts at 300.
            rawPos += run->count;
            if (c.session == 0) continue;
            c.rawCarry.insert(c.rawCarry.end(), batch.raw.begin() + static_cast<std::ptrdiff_t>(from),
                              batch.raw.begin() + static_cast<std::ptrdiff_t>(rawPos));
            c.rawReceived += static_cast<std::int64_t>(run->count);
            // Whole seconds of signal go out as they fill, so the carry stays small.
            std::size_t done = 0;
            // A carry of two and a half seconds gives two blocks and keeps the half. The samples
            // are erased once, after the loop, instead of being shifted for each block.
            while (c.rawCarry.size() - done >= static_cast<std::size_t>(kRawSampleRate)) {
                if (!store_->insertRawBlock(c.session, c.rawBlocksWritten, c.rawCarry.data() + done, kRawSampleRate,
                                            error)) {
                    return false;
                }
                ++c.rawBlocksWritten;
                done += kRawSampleRate;
            }
            c.rawCarry.erase(c.rawCarry.begin(), c.rawCarry.begin() + static_cast<std::ptrdiff_t>(done));
        } else if (const auto* event = std::get_if<Event>(&item)) {
            if (c.session == 0) continue;
            StoredEvent stored;
            stored.kind = event->kind;
            stored.atUtcMs = event->atUtcMs;
            stored.afterSecond = c.secondsWritten;
            stored.rawOffset = c.rawReceived;
            if (!store_->insertEvent(c.session, stored, error)) return false;
        } else if (const auto* end = std::get_if<std::unique_ptr<End>>(&item)) {
            if (c.session == 0) continue;
            if (!closeOpenSession(end->get(), error)) return false;
        }
    }
    return true;
}

// The part of a second of signal that has come so far is written too (and rewritten as it fills),
// so a crash loses no more samples than seconds.
bool Writer::writeRawBlocks(Error& error) {
    const Cursor& c = cursor_;
    if (c.session == 0 || c.rawCarry.empty()) return true;
    // rawBlocksWritten is not advanced for a part block, so the same number is used again when
    // more samples have come.
    return store_->insertRawBlock(c.session, c.rawBlocksWritten, c.rawCarry.data(), c.rawCarry.size(), error);
}

bool Writer::writePendingSeconds(Error& error) {
    Cursor& c = cursor_;
    if (c.session == 0 || c.secondsNotCounted == 0) return true;
    if (!store_->addSeconds(c.session, c.secondsNotCounted, error)) return false;
    c.secondsNotCounted = 0;
    return true;
}

// The remaining samples and the second count go first, because clearing the cursor forgets them. A
// null end means that a new session cut this one off: it is marked interrupted as of now.
bool Writer::closeOpenSession(const End* end, Error& error) {
    if (!writeRawBlocks(error) || !writePendingSeconds(error)) return false;
    const bool ok = end != nullptr ? store_->finishSession(cursor_.session, end->values, end->atUtcMs, error)
                                   : store_->interruptSession(cursor_.session, nowUtcMs(), error);
    if (!ok) return false;
    cursor_ = Cursor{};
    return true;
}

void Writer::newJournal(const Answer& answer) {
    // Only a journal this program cannot use is set aside: never one being written, never one
    // another program writes.
    const bool unusable = (dropping_.load() && openProblem_ != Problem::InUse) || failing_.load();
    if (!unusable) {
        if (answer) answer(state());
        return;
    }
    // Closed before the file is renamed, since an open SQLite connection would go on using the
    // renamed file.
    store_.reset();
    // A session already in the old journal goes on unrecorded; one that had not reached it yet
    // (its start still waits) goes into the new one.
    cursor_ = Cursor{};
    Error error;
    const std::filesystem::path aside = setJournalAside(file_, error);
    if (error) {
        const Report r{false, error.problem,
                       "Practice journal not written: the old journal could not be set aside (" +
                           problemText(error.problem) + ")."};
        say(r);
        if (answer) answer(r);
        return;
    }
    // pending_ is left alone: once the new journal is open, this round's writePending() writes it
    // there.
    failures_ = 0;
    failing_.store(false);
    if (!openStore()) {  // said by fail()
        if (answer) answer(state());
        return;
    }
    std::string text = "A new practice journal was started";
    if (!aside.empty()) text += "; the old one is kept as " + aside.filename().string();
    text += ".";
    const Report r{true, Problem::None, text};
    say(r);
    if (answer) answer(r);
}

}  // namespace stillpoint::journal
