// Records every event the library delivers to its callback, for tests of QmxCalcDll.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <ostream>
#include <thread>
#include <vector>

#include "QmxCalcDll.h"

namespace qmx::algo_test {

struct Event {
    int32_t kind = 0;
    int32_t code = 0;
    int32_t value[5] = {};
    int32_t extra = 0;
    int32_t userData = 0;
    std::thread::id thread;
    std::chrono::steady_clock::time_point at;

    float value0() const;
};

// (kind, code) of an event, for comparing sequences.
struct Seen {
    int32_t kind;
    int32_t code;
    bool operator==(const Seen&) const = default;
};
std::ostream& operator<<(std::ostream& out, const Seen& seen);

inline Seen state(int32_t word) { return {QMX_EVENT_STATE, word}; }
inline Seen signal(int32_t level) { return {QMX_EVENT_SIGNAL, level}; }
inline Seen result(int32_t bit) { return {QMX_EVENT_RESULT, bit}; }

class EventRecorder {
public:
    static EventRecorder& instance();
    // The callback to register with the library.
    static int callback(int32_t kind, int32_t code, int32_t v0, int32_t v1, int32_t v2, int32_t v3, int32_t v4,
                        int32_t extra, int32_t userData);

    void clear();
    size_t size();
    std::vector<Event> events();
    std::vector<Seen> seen(size_t from = 0);

    // Waits (generously) until at least count events have arrived.
    bool waitForCount(size_t count, std::chrono::milliseconds limit = std::chrono::seconds(10));
    // Waits until an event equal to wanted arrives at index from or later; answers its index, or -1.
    long waitFor(Seen wanted, size_t from = 0, std::chrono::milliseconds limit = std::chrono::seconds(10));

    // Runs on the dispatcher thread after an event is recorded, without the recorder's lock held.
    // Replacing it waits for a reaction in progress to finish, so a test may hand in a reaction that
    // refers to its own locals and clear it before they go.
    void setReaction(std::function<void(const Event&)> reaction);

private:
    std::mutex reactionMutex_;  // held while a reaction runs
    std::mutex mutex_;
    std::condition_variable arrived_;
    std::vector<Event> events_;
    std::function<void(const Event&)> reaction_;
};

}  // namespace qmx::algo_test
