/*
 * Runs the event handler's steps in order while keeping their pauses off the dispatcher thread. A
 * delivered step runs on the caller's thread until one of them pauses; the rest of that event then
 * goes to the front of the queue, and held_ sends later deliveries behind it. The relay's thread
 * works through the queue and clears held_ once it is empty. One mutex guards the queue and both
 * flags, and no step or sleep runs under it.
 */
#include "event_relay.h"

#include <pthread.h>

namespace stillpoint {

EventRelay::EventRelay(SessionClock& clock, Mode mode) : clock_(clock), mode_(mode) {
    if (mode_ == Mode::OwnThread) {
        thread_ = std::jthread([this](std::stop_token stop) { threadLoop(stop); });
        std::lock_guard lock(mutex_);
        relayThread_ = thread_.get_id();
    }
}

EventRelay::~EventRelay() { shutdown(); }

void EventRelay::deliver(Step step) {
    {
        std::lock_guard lock(mutex_);
        if (held_ && !shutDown_) {
            queue_.push_back({0, std::move(step)});
            changed_.notify_all();
            return;
        }
    }
    // Runs outside the lock, because the step may call after(), which takes the same non-recursive
    // mutex.
    step();
}

void EventRelay::after(int ms, Step then) {
    if (mode_ == Mode::OwnThread) {
        std::lock_guard lock(mutex_);
        if (!shutDown_ && std::this_thread::get_id() != relayThread_) {
            // The rest of this event runs on the relay's thread, ahead of everything queued later.
            held_ = true;
            queue_.push_front({ms, std::move(then)});
            changed_.notify_all();
            return;
        }
    }
    const std::stop_token stop = [this] {
        std::lock_guard lock(mutex_);
        return pauseStop_.get_token();
    }();
    if (mode_ == Mode::Inline) {
        clock_.sleepMs(ms);
    } else if (!clock_.sleepUnlessStopped(ms, stop)) {
        // A step already on the relay's thread waits here in place, so nothing queued can overtake
        // the rest of its event.
        return;  // the program ends: what was to follow is dropped
    }
    then();
}

bool EventRelay::waitUntilDrained(std::stop_token stop) {
    std::unique_lock lock(mutex_);
    return changed_.wait(lock, stop, [this] { return !held_ || shutDown_; });
}

void EventRelay::shutdown() {
    {
        std::lock_guard lock(mutex_);
        shutDown_ = true;
        queue_.clear();
        pauseStop_.request_stop();
        changed_.notify_all();
    }
    // A thread cannot join itself, so a shutdown called from a step skips the join.
    if (thread_.joinable() && std::this_thread::get_id() != thread_.get_id()) {
        thread_.request_stop();
        thread_.join();
    }
    std::lock_guard lock(mutex_);
    held_ = false;
    changed_.notify_all();
}

void EventRelay::threadLoop(std::stop_token stop) {
    ::pthread_setname_np(::pthread_self(), "sp-events");
    std::unique_lock lock(mutex_);
    const std::stop_token pauseStop = pauseStop_.get_token();
    while (!stop.stop_requested()) {
        changed_.wait(lock, stop, [this] { return !queue_.empty() || shutDown_; });
        if (shutDown_ || stop.stop_requested()) {
            return;
        }
        Entry entry = std::move(queue_.front());
        queue_.pop_front();
        lock.unlock();
        const bool waited = entry.delayMs <= 0 || clock_.sleepUnlessStopped(entry.delayMs, pauseStop);
        if (waited) {
            entry.step();
        }
        entry = Entry{};
        lock.lock();
        // held_ stays set while a step runs, so a delivery in that time queues instead of running
        // beside it.
        if (queue_.empty()) {
            held_ = false;
            changed_.notify_all();
        }
    }
}

}  // namespace stillpoint
