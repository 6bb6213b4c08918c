// The process-wide state of the library beside its pools: StateWord, the initialised flag, the selection,
// the state lock and the two lists. Flags read by more than one thread are atomics; StateWord is changed
// only under the state lock (and read without it only by the admission checks of the data intake).
#pragma once

#include <atomic>
#include <cstdint>

#include "QmxCalcDll.h"

namespace qmx {

struct LibraryState {
    std::atomic<int32_t> stateWord{QMX_STATE_RELEASED};
    std::atomic<bool> initialised{false};
    std::atomic<int> selection{0};  // the algorithm bits given to QMX_SIG_Init
    std::atomic<bool> algorithmsOpen{false};
    std::atomic<int> stateLock{-1};  // semaphore slot
    std::atomic<int> eventList{-1};  // list slot: QmxEvent records for the dispatcher thread
    std::atomic<int> blockList{-1};  // list slot: SampleBlock records for the processing thread
};

extern LibraryState library;

constexpr const char* kSdkVersion = "2.9.2";

inline int32_t stateOf(int32_t stateWord) { return stateWord & QMX_STATE_MASK; }
inline int32_t reasonOf(int32_t stateWord) { return stateWord & QMX_REASON_MASK; }
inline int32_t currentStateWord() { return library.stateWord.load(); }

// RUNNING, BASELINE and RESERVED: the states in which data is analysed.
inline bool isRunningState(int32_t state) {
    return state == QMX_STATE_RUNNING || state == QMX_STATE_BASELINE || state == QMX_STATE_RESERVED;
}

// Holds the state lock from construction until unlock() or destruction. The state lock comes before the
// band-power lock and before every list operation.
class StateLock {
public:
    StateLock();
    ~StateLock() { unlock(); }
    void unlock();
    StateLock(const StateLock&) = delete;
    StateLock& operator=(const StateLock&) = delete;

private:
    int slot_;
    bool held_;
};

// Sets StateWord to state | reason and posts a STATE event carrying it. The caller holds the state lock
// (QMX_SIG_Init, which posts READY before any other thread can reach the state, is the one exception).
void postState(int32_t state, int32_t reason);

// A running, paused or bulk analysis becomes STOPPED with the reason and true is answered, otherwise
// false. Drops the bulk data in every case. The caller holds the state lock.
bool stopLocked(int32_t reason);

// stopLocked under a state lock of its own. Never called with the state lock held.
bool internalStop(int32_t reason);

}  // namespace qmx
