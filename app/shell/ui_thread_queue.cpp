/*
 * Hands closures from any thread to the owner's thread through one deque guarded by a mutex.
 * submit() and post() append, wake() schedules drain() in the owner's event loop, and drain() runs
 * entries from the front until none is left. wakePending_ spares submit() a second wake-up while
 * one is due, and draining_ keeps drain() from nesting when a call submits another.
 */
#include "ui_thread_queue.h"

#include <QMetaObject>
#include <QObject>
#include <QThread>

namespace stillpoint {

bool UiThreadQueue::enqueue(std::function<void()>&& call, Kind kind) {
    if (kind == Kind::Redraw) {
        // Searches from the newest entry back: with a Redraw and then a FullRedraw waiting, the
        // FullRedraw is met first and the new Redraw is kept.
        for (auto it = queue_.rbegin(); it != queue_.rend(); ++it) {
            if (it->kind == Kind::FullRedraw) break;
            if (it->kind == Kind::Redraw) return false;  // merged: the waiting one draws the newer state
        }
    }
    queue_.push_back({std::move(call), kind});
    const bool wakeNeeded = !wakePending_;
    wakePending_ = true;
    return wakeNeeded;
}

void UiThreadQueue::submit(std::function<void()> call, Kind kind) {
    bool wakeNeeded = false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        wakeNeeded = enqueue(std::move(call), kind);
    }
    if (QThread::currentThread() == owner_->thread()) {
        if (!draining_) drain();
    } else if (wakeNeeded) {
        wake();
    }
}

void UiThreadQueue::post(std::function<void()> call) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        queue_.push_back({std::move(call), Kind::Plain});
        wakePending_ = true;
    }
    wake();
}

void UiThreadQueue::wake() {
    QMetaObject::invokeMethod(
        owner_, [this] { drain(); }, Qt::QueuedConnection);
}

void UiThreadQueue::drain() {
    if (draining_) return;
    draining_ = true;
    for (;;) {
        std::function<void()> call;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (queue_.empty()) {
                // Calls queued from here on need a wake-up of their own.
                wakePending_ = false;
                break;
            }
            call = std::move(queue_.front().call);
            queue_.pop_front();
        }
        // Runs with the mutex released, so the call may itself submit or post without a deadlock.
        call();
    }
    draining_ = false;
}

}  // namespace stillpoint
