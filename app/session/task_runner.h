// Runs tasks one at a time, in the order they were handed in, never one inside another.
//
// With a thread of its own (the program), submit() only queues and returns at once. Inline (unit
// tests), submit() runs the task on the caller's thread before it returns, unless a task is already
// running there: then the new one waits in the queue and runs right after it, so tasks never nest.
//
// Each task gets a stop token of its own. cancel() requests a stop on the running task's token
// when its kind matches, so the task's waits end at once, and drops the queued tasks of that kind;
// shutdown() interrupts whatever runs, drops what is queued and ends the thread.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <stop_token>
#include <thread>

namespace stillpoint {

class TaskRunner {
public:
    enum class Mode { OwnThread, Inline };
    using Task = std::function<void(std::stop_token)>;

    explicit TaskRunner(Mode mode);
    ~TaskRunner();
    TaskRunner(const TaskRunner&) = delete;
    TaskRunner& operator=(const TaskRunner&) = delete;

    // Queues a task of the given kind; ignored after shutdown(). Any thread.
    void submit(int kind, Task task);
    // Queues a task of the given kind unless one of that kind runs or is queued already; false
    // when ignored. Any thread.
    bool submitIfNoneOfKind(int kind, Task task);
    // Requests a stop on the running task when it is of `kind` and drops the queued tasks of that
    // kind. Any thread.
    void cancel(int kind);
    // Interrupts the running task, drops the queued ones and waits until none runs; later
    // submissions are ignored. Any thread but the runner's own.
    void shutdown();
    // True on the thread that runs the tasks (inline: while a task runs on the caller's thread).
    bool onRunnerThread() const;

private:
    struct Entry {
        int kind;
        Task task;
    };
    void enqueueLocked(std::unique_lock<std::mutex>& lock, int kind, Task task);
    void runQueued(std::unique_lock<std::mutex>& lock);
    void threadLoop(std::stop_token stop);

    const Mode mode_;
    mutable std::mutex mutex_;
    std::condition_variable_any wake_;
    std::condition_variable idle_;
    std::deque<Entry> queue_;
    bool running_ = false;
    bool shutDown_ = false;
    int runningKind_ = 0;
    std::stop_source runningStop_;
    std::thread::id runnerThread_;
    std::jthread thread_;  // last: started when everything above exists
};

}  // namespace stillpoint
