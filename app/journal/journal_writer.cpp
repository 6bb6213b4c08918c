#include "journal_writer.h"

#include <algorithm>
#include <utility>

namespace stillpoint::journal {

namespace {

std::string notWrittenText(const Error& error) {
    return "Practice journal not written: " + problemText(error.problem) + ".";
}

}  // namespace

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
    if (dropping_.load()) return;
    if (start.startedUtcMs == 0) {
        start.startedUtcMs = nowUtcMs();
        start.utcOffsetSeconds = localUtcOffsetSeconds(start.startedUtcMs);
    }
    std::unique_lock lock(mutex_);
    if (stopRequested_) return;
    sessionOpen_ = true;
    queue_.items.emplace_back(std::make_unique<SessionStart>(std::move(start)));
}

void Writer::addSecond(const SecondValues& values) {
    if (dropping_.load()) return;
    std::unique_lock lock(mutex_);
    if (!adding(lock)) return;
    queue_.items.emplace_back(values);
}

void Writer::addRawSamples(const std::int16_t* samples, std::size_t count) {
    if (count == 0 || samples == nullptr || dropping_.load()) return;
    std::unique_lock lock(mutex_);
    if (!adding(lock)) return;
    queue_.raw.insert(queue_.raw.end(), samples, samples + count);
    // Consecutive blocks make one run.
    if (!queue_.items.empty()) {
        if (auto* run = std::get_if<RawRun>(&queue_.items.back())) {
            run->count += count;
            return;
        }
    }
    queue_.items.emplace_back(RawRun{count});
}

void Writer::addEvent(EventKind kind) {
    if (dropping_.load()) return;
    const std::int64_t at = nowUtcMs();
    std::unique_lock lock(mutex_);
    if (!adding(lock)) return;
    queue_.items.emplace_back(Event{kind, at});
}

void Writer::endSession(SessionEnd end) {
    if (dropping_.load()) return;
    const std::int64_t at = nowUtcMs();
    std::unique_lock lock(mutex_);
    if (!adding(lock)) return;
    sessionOpen_ = false;
    // No wake-up: waking the writer would cost the caller a system call and often a thread switch;
    // the end goes out with the next commit, within the interval.
    queue_.items.emplace_back(std::make_unique<End>(End{std::move(end), at}));
}

void Writer::startNewJournal() {
    {
        std::lock_guard lock(mutex_);
        if (stopRequested_) return;
        newJournalRequested_ = true;
    }
    wake_.notify_one();
}

void Writer::flush() {
    std::unique_lock lock(mutex_);
    if (threadDone_) return;
    const std::uint64_t id = ++flushRequested_;
    urgent_ = true;
    wake_.notify_one();
    flushed_.wait(lock, [&] { return flushDone_ >= id || threadDone_; });
}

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
        wake_.wait_for(lock, options_.commitInterval,
                       [&] { return stopRequested_ || urgent_ || newJournalRequested_; });
        std::swap(queue_, spare_);
        urgent_ = false;
        const std::uint64_t flushId = flushRequested_;
        const bool stopping = stopRequested_;
        const bool newJournalWanted = std::exchange(newJournalRequested_, false);
        lock.unlock();

        if (newJournalWanted) newJournal();
        if (!spare_.items.empty()) process(spare_);
        spare_.items.clear();
        spare_.raw.clear();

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
}

bool Writer::openStore() {
    Error error;
    store_ = Store::open(file_, Store::Mode::Write, options_.store, error);
    if (!store_) {
        fail(error);
        return false;
    }
    if (!store_->begin(error) || store_->closeOpenSessions(error) < 0 || !store_->commit(error)) {
        store_->rollback();
        fail(error);
        return false;
    }
    commits_.fetch_add(1);
    return true;
}

void Writer::fail(const Error& error) {
    dropping_.store(true);
    store_.reset();
    session_ = 0;
    rawCarry_.clear();
    {
        std::lock_guard lock(mutex_);
        queue_.items.clear();
        queue_.raw.clear();
    }
    if (!reported_) {
        reported_ = true;
        if (report_) report_(Report{false, error.problem, notWrittenText(error)});
    }
}

void Writer::process(Queue& batch) {
    if (!store_) return;  // the journal is not being written
    Error error;
    if (!store_->begin(error)) {
        fail(error);
        return;
    }
    if (!write(batch, error) || !writeRawBlocks(error) || !writePendingSeconds(error) || !store_->commit(error)) {
        store_->rollback();
        fail(error);
        return;
    }
    commits_.fetch_add(1);
}

bool Writer::write(const Queue& batch, Error& error) {
    std::size_t rawPos = 0;
    for (const Item& item : batch.items) {
        if (const auto* startItem = std::get_if<std::unique_ptr<SessionStart>>(&item)) {
            const SessionStart* start = startItem->get();
            if (session_ != 0 && !closeOpenSession(nullptr, error)) return false;
            session_ = store_->insertSession(*start, error);
            if (session_ == 0) return false;
            secondsWritten_ = 0;
            secondsNotCounted_ = 0;
            rawReceived_ = 0;
            rawBlocksWritten_ = 0;
            rawCarry_.clear();
        } else if (const auto* second = std::get_if<SecondValues>(&item)) {
            if (session_ == 0) continue;
            if (!store_->insertSecond(session_, secondsWritten_ + 1, rawReceived_, *second, error)) return false;
            ++secondsWritten_;
            ++secondsNotCounted_;
        } else if (const auto* run = std::get_if<RawRun>(&item)) {
            const std::size_t from = rawPos;
            rawPos += run->count;
            if (session_ == 0) continue;
            rawCarry_.insert(rawCarry_.end(), batch.raw.begin() + static_cast<std::ptrdiff_t>(from),
                             batch.raw.begin() + static_cast<std::ptrdiff_t>(rawPos));
            rawReceived_ += static_cast<std::int64_t>(run->count);
            // Whole seconds of signal go out as they fill, so the carry stays small.
            while (rawCarry_.size() >= static_cast<std::size_t>(kRawSampleRate)) {
                if (!store_->insertRawBlock(session_, rawBlocksWritten_, rawCarry_.data(), kRawSampleRate, error)) {
                    return false;
                }
                ++rawBlocksWritten_;
                rawCarry_.erase(rawCarry_.begin(), rawCarry_.begin() + kRawSampleRate);
            }
        } else if (const auto* event = std::get_if<Event>(&item)) {
            if (session_ == 0) continue;
            StoredEvent stored;
            stored.kind = event->kind;
            stored.atUtcMs = event->atUtcMs;
            stored.afterSecond = secondsWritten_;
            stored.rawOffset = rawReceived_;
            if (!store_->insertEvent(session_, stored, error)) return false;
        } else if (const auto* end = std::get_if<std::unique_ptr<End>>(&item)) {
            if (session_ == 0) continue;
            if (!closeOpenSession(end->get(), error)) return false;
        }
    }
    return true;
}

// The part of a second of signal that has come so far is written too (and rewritten as it fills),
// so a crash loses no more samples than seconds.
bool Writer::writeRawBlocks(Error& error) {
    if (session_ == 0 || rawCarry_.empty()) return true;
    return store_->insertRawBlock(session_, rawBlocksWritten_, rawCarry_.data(), rawCarry_.size(), error);
}

bool Writer::writePendingSeconds(Error& error) {
    if (session_ == 0 || secondsNotCounted_ == 0) return true;
    if (!store_->addSeconds(session_, secondsNotCounted_, error)) return false;
    secondsNotCounted_ = 0;
    return true;
}

bool Writer::closeOpenSession(const End* end, Error& error) {
    if (!writeRawBlocks(error) || !writePendingSeconds(error)) return false;
    const bool ok = end != nullptr ? store_->finishSession(session_, end->values, end->atUtcMs, error)
                                   : store_->interruptSession(session_, nowUtcMs(), error);
    if (!ok) return false;
    session_ = 0;
    rawCarry_.clear();
    return true;
}

void Writer::newJournal() {
    if (!dropping_.load()) return;  // the journal is being written: nothing to set aside
    Error error;
    const std::filesystem::path aside = setJournalAside(file_, error);
    if (error) {
        if (report_) {
            report_(Report{false, error.problem,
                           "Practice journal not written: the old journal could not be set aside (" +
                               problemText(error.problem) + ")."});
        }
        return;
    }
    reported_ = false;
    if (!openStore()) return;  // reported by fail()
    dropping_.store(false);
    std::string text = "A new practice journal was started";
    if (!aside.empty()) text += "; the old one is kept as " + aside.filename().string();
    text += ".";
    if (report_) report_(Report{true, Problem::None, text});
}

}  // namespace stillpoint::journal
