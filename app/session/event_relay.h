// Where the event handler's work runs, so that its pauses never hold the algorithm library's
// dispatcher thread.
//
// The handler pauses in two places: 500 ms after the connect sound at the first counted second,
// and 1100 ms before each end-of-session sound. On the library's dispatcher such a pause holds the
// library: a Stop and an Uninit in that time find their stopped and released events still queued
// after Uninit's short wait, and the library drops them. With the relay, the dispatcher hands each
// event over and returns at once:
//   - while nothing is held, an event is handled at once on the dispatcher, as before;
//   - a pause (after()) hands the rest of that event's work to the relay's own thread, which waits
//     there and then carries on; every event that arrives meanwhile queues behind it and is handled
//     on the relay's thread, in the order the library sent them, until the queue is empty again.
// So what the user sees and hears keeps its order and its pauses, and the library always finds its
// events taken. Events are handled one at a time, never two at once.
//
// Inline (tests of the handler alone): after() sleeps on the caller's thread with the session clock.
//
// Threads: deliver() from the dispatcher; after() from a handler step; waitUntilDrained() and
// shutdown() from any other thread.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <stop_token>
#include <thread>

#include "session_ports.h"

namespace stillpoint {

class EventRelay {
public:
    enum class Mode { OwnThread, Inline };
    using Step = std::function<void()>;

    EventRelay(SessionClock& clock, Mode mode);
    ~EventRelay();
    EventRelay(const EventRelay&) = delete;
    EventRelay& operator=(const EventRelay&) = delete;

    // Runs `step` now when nothing is held, otherwise queues it behind what is.
    void deliver(Step step);
    // From inside a step: `then` runs after `ms` milliseconds; the calling thread does not wait
    // unless it is the relay's own (or the relay is inline).
    void after(int ms, Step then);
    // Waits until nothing is queued or held; false when `stop` was requested first.
    bool waitUntilDrained(std::stop_token stop);
    // Cuts a pause short, drops what is queued and ends the thread; later deliveries run at once.
    void shutdown();

private:
    struct Entry {
        int delayMs;
        Step step;
    };
    void threadLoop(std::stop_token stop);

    SessionClock& clock_;
    const Mode mode_;
    std::mutex mutex_;
    std::condition_variable_any changed_;
    std::deque<Entry> queue_;
    bool held_ = false;  // entries are queued or the relay's thread runs one
    bool shutDown_ = false;
    std::thread::id relayThread_;
    std::stop_source pauseStop_;  // ends the relay's pauses at shutdown
    std::jthread thread_;         // last: started when everything above exists
};

}  // namespace stillpoint
