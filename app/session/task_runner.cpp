/*
 * Passes every submission through one queue under one mutex; a drain loop takes tasks from the
 * front and runs them with the lock released. With its own thread, a waiting loop does the
 * draining; inline, the submitting caller does it unless a task is already running. The running
 * flag, kind, stop source and thread id describe the current task, so that other threads can
 * cancel it, wait for it or check for its kind.
 */
#include "task_runner.h"

#include <pthread.h>

#include <algorithm>

namespace stillpoint {

TaskRunner::TaskRunner(Mode mode) : mode_(mode) {
    if (mode_ == Mode::OwnThread) {
        thread_ = std::jthread([this](std::stop_token stop) { threadLoop(stop); });
    }
}

TaskRunner::~TaskRunner() { shutdown(); }

void TaskRunner::submit(int kind, Task task) {
    std::unique_lock lock(mutex_);
    enqueueLocked(lock, kind, std::move(task));
}

bool TaskRunner::submitIfNoneOfKind(int kind, Task task) {
    std::unique_lock lock(mutex_);
    // The check and the queueing happen under one lock, so two callers cannot both find the kind
    // absent.
    const bool queued =
        std::any_of(queue_.begin(), queue_.end(), [kind](const Entry& entry) { return entry.kind == kind; });
    if (shutDown_ || queued || (running_ && runningKind_ == kind)) {
        return false;
    }
    enqueueLocked(lock, kind, std::move(task));
    return true;
}

void TaskRunner::cancel(int kind) {
    std::lock_guard lock(mutex_);
    std::erase_if(queue_, [kind](const Entry& entry) { return entry.kind == kind; });
    if (running_ && runningKind_ == kind) {
        // This only asks: the task ends when it looks at its token or waits on it.
        runningStop_.request_stop();
    }
}

void TaskRunner::enqueueLocked(std::unique_lock<std::mutex>& lock, int kind, Task task) {
    if (shutDown_) {
        return;
    }
    queue_.push_back({kind, std::move(task)});
    if (mode_ == Mode::OwnThread) {
        wake_.notify_all();
    } else if (!running_) {
        // The lock is released while tasks run, so nothing read before this call may be relied on
        // after it.
        runQueued(lock);
    }
}

void TaskRunner::shutdown() {
    {
        std::unique_lock lock(mutex_);
        shutDown_ = true;
        queue_.clear();
        if (running_) {
            runningStop_.request_stop();
        }
        if (mode_ == Mode::Inline || std::this_thread::get_id() != runnerThread_) {
            idle_.wait(lock, [this] { return !running_; });
        }
    }
    // A thread cannot join itself. After the first join the thread is no longer joinable, so a
    // later call, such as the destructor's, passes over this.
    if (thread_.joinable() && std::this_thread::get_id() != thread_.get_id()) {
        thread_.request_stop();
        wake_.notify_all();
        thread_.join();
    }
}

bool TaskRunner::onRunnerThread() const {
    std::lock_guard lock(mutex_);
    return running_ && std::this_thread::get_id() == runnerThread_;
}

// Runs queued tasks until the queue is empty; the lock is held between tasks, not during them.
void TaskRunner::runQueued(std::unique_lock<std::mutex>& lock) {
    while (!queue_.empty() && !shutDown_) {
        Entry entry = std::move(queue_.front());
        queue_.pop_front();
        running_ = true;
        runningKind_ = entry.kind;
        // A new source for each task, or a stop requested for the previous one would reach this
        // one too.
        runningStop_ = std::stop_source();
        runnerThread_ = std::this_thread::get_id();
        const std::stop_token token = runningStop_.get_token();
        lock.unlock();
        entry.task(token);
        // The lock is still free here, so a destructor of captured data may call submit() without
        // deadlock, and as running_ is still true, an inline submission from it queues instead of
        // nesting.
        entry = Entry{};  // whatever the task holds goes before the next one runs
        lock.lock();
        running_ = false;
        runningKind_ = 0;
        idle_.notify_all();
    }
}

void TaskRunner::threadLoop(std::stop_token stop) {
    ::pthread_setname_np(::pthread_self(), "sp-session");
    std::unique_lock lock(mutex_);
    while (!stop.stop_requested()) {
        wake_.wait(lock, stop, [this] { return !queue_.empty() || shutDown_; });
        if (shutDown_ || stop.stop_requested()) {
            return;
        }
        runQueued(lock);
    }
}

}  // namespace stillpoint
