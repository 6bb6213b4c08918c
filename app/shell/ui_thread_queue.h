// Carries calls over to the thread of an owner object (the UI thread) in the order they were made,
// without the caller ever waiting.
//
// A call made on the owner thread first carries out every call queued before it, then itself, at
// once; a call made while the owner thread is already carrying out queued calls joins the end of
// the queue. A call made on another thread joins the queue and the owner thread is woken with a
// queued invocation; calls that pile up before it runs share that one wake-up. Calls still queued
// when the owner object is destroyed are dropped.
//
// Redraws: a call submitted as a Redraw (one that draws from the state it reads when it runs) is
// dropped while another Redraw still waits in the queue with no FullRedraw after it: the waiting
// one runs later than this request was made, so it already shows everything this one would. A
// FullRedraw is never dropped and keeps every Redraw after it.
#pragma once

#include <deque>
#include <functional>
#include <mutex>

class QObject;

namespace stillpoint {

class UiThreadQueue {
public:
    enum class Kind {
        Plain,       // always carried out
        Redraw,      // merged into a Redraw still waiting
        FullRedraw,  // always carried out; later Redraws are not merged into earlier ones
    };

    explicit UiThreadQueue(QObject* owner) : owner_(owner) {}
    UiThreadQueue(const UiThreadQueue&) = delete;
    UiThreadQueue& operator=(const UiThreadQueue&) = delete;

    void submit(std::function<void()> call, Kind kind = Kind::Plain);
    // Queues the call to run from the owner thread's event loop even when made on that thread.
    void post(std::function<void()> call);
    // Carries out every queued call (owner thread only).
    void drain();

private:
    struct Entry {
        std::function<void()> call;
        Kind kind;
    };
    // Appends unless the entry merges into a waiting Redraw; answers whether the owner thread must
    // be woken. Called with the mutex held.
    bool enqueue(std::function<void()>&& call, Kind kind);
    void wake();

    QObject* owner_;
    std::mutex mutex_;
    std::deque<Entry> queue_;
    bool wakePending_ = false;  // an invocation of drain() is on its way; under mutex_
    bool draining_ = false;     // owner thread only
};

}  // namespace stillpoint
