// Carries calls over to the thread of an owner object (the UI thread) in the order they were made,
// without the caller ever waiting.
//
// A call made on the owner thread first carries out every call queued before it, then itself, at
// once; a call made while the owner thread is already carrying out queued calls joins the end of
// the queue. A call made on another thread joins the queue and the owner thread is woken with a
// queued invocation. Calls still queued when the owner object is destroyed are dropped.
#pragma once

#include <deque>
#include <functional>
#include <mutex>

class QObject;

namespace stillpoint {

class UiThreadQueue {
public:
    explicit UiThreadQueue(QObject* owner) : owner_(owner) {}
    UiThreadQueue(const UiThreadQueue&) = delete;
    UiThreadQueue& operator=(const UiThreadQueue&) = delete;

    void submit(std::function<void()> call);
    // Queues the call to run from the owner thread's event loop even when made on that thread.
    void post(std::function<void()> call);
    // Carries out every queued call (owner thread only).
    void drain();

private:
    void wake();

    QObject* owner_;
    std::mutex mutex_;
    std::deque<std::function<void()>> queue_;
    bool draining_ = false;  // owner thread only
};

}  // namespace stillpoint
