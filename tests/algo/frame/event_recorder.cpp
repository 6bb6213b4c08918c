/*
 * Keeps one process-wide list of delivered events that tests copy, count or wait on. The callback
 * appends each event under mutex_, wakes the waiters through arrived_, then runs the current
 * reaction. Indexes from waitFor, and the from arguments, are positions in that list, so they lose
 * their meaning after clear().
 */
#include "event_recorder.h"

#include <bit>
#include <iomanip>

namespace qmx::algo_test {

float Event::value0() const { return std::bit_cast<float>(value[0]); }

std::ostream& operator<<(std::ostream& out, const Seen& seen) {
    const char* kind = seen.kind == QMX_EVENT_STATE    ? "STATE"
                       : seen.kind == QMX_EVENT_SIGNAL ? "SIGNAL"
                       : seen.kind == QMX_EVENT_RESULT ? "RESULT"
                                                       : "?";
    // A code of 0x400 prints as 0x0400. Hex mode would stick to the stream, hence the return to
    // decimal.
    return out << "{" << kind << ", 0x" << std::hex << std::setw(4) << std::setfill('0') << seen.code << std::dec
               << "}";
}

EventRecorder& EventRecorder::instance() {
    static EventRecorder recorder;
    return recorder;
}

int EventRecorder::callback(int32_t kind, int32_t code, int32_t v0, int32_t v1, int32_t v2, int32_t v3, int32_t v4,
                            int32_t extra, int32_t userData) {
    EventRecorder& self = instance();
    Event event;
    event.kind = kind;
    event.code = code;
    event.value[0] = v0;
    event.value[1] = v1;
    event.value[2] = v2;
    event.value[3] = v3;
    event.value[4] = v4;
    event.extra = extra;
    event.userData = userData;
    event.thread = std::this_thread::get_id();
    event.at = std::chrono::steady_clock::now();
    // Taken before mutex_, the same order as in setReaction, so the two cannot deadlock. It is not
    // recursive: a reaction must not call setReaction.
    std::lock_guard reacting(self.reactionMutex_);
    std::function<void(const Event&)> reaction;
    {
        std::lock_guard lock(self.mutex_);
        self.events_.push_back(event);
        // Running a copy after mutex_ is released lets a reaction call size() or events() without
        // deadlocking.
        reaction = self.reaction_;
    }
    self.arrived_.notify_all();
    if (reaction) reaction(event);
    return 0;
}

void EventRecorder::clear() {
    std::lock_guard lock(mutex_);
    events_.clear();
}

size_t EventRecorder::size() {
    std::lock_guard lock(mutex_);
    return events_.size();
}

std::vector<Event> EventRecorder::events() {
    std::lock_guard lock(mutex_);
    return events_;
}

std::vector<Seen> EventRecorder::seen(size_t from) {
    std::lock_guard lock(mutex_);
    std::vector<Seen> out;
    // A from at or past the end gives an empty list.
    for (size_t i = from; i < events_.size(); ++i) out.push_back({events_[i].kind, events_[i].code});
    return out;
}

bool EventRecorder::waitForCount(size_t count, std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex_);
    // The condition is tested before sleeping, so events already recorded count; false means the
    // limit passed first.
    return arrived_.wait_for(lock, limit, [&] { return events_.size() >= count; });
}

long EventRecorder::waitFor(Seen wanted, size_t from, std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex_);
    long found = -1;
    // Each wake rescans from the start index, so an earlier match is found at once; on timeout
    // found is still -1.
    arrived_.wait_for(lock, limit, [&] {
        for (size_t i = from; i < events_.size(); ++i) {
            if (events_[i].kind == wanted.kind && events_[i].code == wanted.code) {
                found = static_cast<long>(i);
                return true;
            }
        }
        return false;
    });
    return found;
}

void EventRecorder::setReaction(std::function<void(const Event&)> reaction) {
    std::lock_guard reacting(reactionMutex_);
    std::lock_guard lock(mutex_);
    reaction_ = std::move(reaction);
}

}  // namespace qmx::algo_test
