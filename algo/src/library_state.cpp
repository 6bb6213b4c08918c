/*
 * Holds the shared library state and makes its state changes. A change goes through postState,
 * which stores the word first, so the processing thread it then wakes reads the new state.
 */
#include "library_state.h"

#include "bulk_data.h"
#include "events.h"
#include "message_list.h"
#include "semaphore_pool.h"

namespace qmx {

LibraryState library;

// If the wait fails, held_ is false and unlock() releases nothing.
StateLock::StateLock() : slot_(library.stateLock.load()), held_(semaphoreWait(slot_) == 0) {}

void StateLock::unlock() {
    if (held_) semaphoreRelease(slot_);
    // Keeps the destructor from releasing a second time after an early unlock().
    held_ = false;
}

void postState(int32_t state, int32_t reason) {
    const int32_t word = state | reason;
    library.stateWord.store(word);
    postEvent(newEvent(QMX_EVENT_STATE, word));
    // The processing thread's pass depends on the state (baseline transitions, bulk data): wake it.
    listPoke(library.blockList.load());
}

bool stopLocked(int32_t reason) {
    const int32_t state = stateOf(currentStateWord());
    bool stopped = false;
    if (isRunningState(state) || state == QMX_STATE_PAUSED || state == QMX_STATE_BULK) {
        postState(QMX_STATE_STOPPED, reason);
        stopped = true;
    }
    dropBulkData();
    return stopped;
}

bool internalStop(int32_t reason) {
    StateLock lock;
    return stopLocked(reason);
}

}  // namespace qmx
