// The exported control functions: Init, Uninit, RegisterCallback, Start, Pause, Stop, the two version
// texts and SetConfig.
#include <mutex>
#include <type_traits>

#include "QmxCalcDll.h"
#include "algorithm_table.h"
#include "bulk_data.h"
#include "call_gate.h"
#include "callback_registration.h"
#include "data_intake.h"
#include "events.h"
#include "library_clock.h"
#include "library_state.h"
#include "message_list.h"
#include "profiles.h"
#include "sample_block.h"
#include "semaphore_pool.h"
#include "worker_threads.h"

namespace qmx {
namespace {

// Milliseconds Uninit waits between posting RELEASED and ending the dispatcher thread; events
// still waiting once that thread has ended are dropped.
constexpr unsigned kReleasedDeliveryMs = 100;

// Serialises Init and Uninit against each other; no exported call other than these two takes it.
// (DllMain's unload step runs before a DLL's static destructors, so on Windows the mutex may have one.)
#if !defined(_WIN32)
static_assert(std::is_trivially_destructible_v<std::mutex>, "library globals must outlive static destructors");
#endif
std::mutex lifecycleMutex;

// Closes what Init made so far, in reverse order; the library stays not initialised.
void undoInit() {
    releaseConfigurationStore();
    dropWaitingEvents();
    dropWaitingBlocks();
    // The exchange leaves -1 behind, so a list or lock given back here is not given back again
    // later.
    listDestroy(library.blockList.exchange(-1));
    listDestroy(library.eventList.exchange(-1));
    semaphoreClose(library.stateLock.exchange(-1));
    library.selection.store(0);
}

// RUNNING, BASELINE and BULK are left out, so a second Start without a Pause or Stop answers
// QMX_RET_BAD_STATE.
bool startableState(int32_t state) {
    return state == QMX_STATE_READY || state == QMX_STATE_STOPPED || state == QMX_STATE_PAUSED;
}

}  // namespace
}  // namespace qmx

using namespace qmx;

extern "C" QMX_API int QMX_SIG_Init(int algorithms, const char* directory) {
    // The dispatcher thread exists only while the library is initialised.
    if (onDispatcherThread()) return QMX_RET_ALREADY_INIT;
    std::lock_guard lifecycle(lifecycleMutex);
    if (library.initialised.load()) return QMX_RET_ALREADY_INIT;
    if ((algorithms & ~QMX_SIG_ALL) != 0) return QMX_RET_BAD_ALGO;
    if (directory == nullptr) return QMX_RET_BAD_ARG;

    dropBulkData();
    resetDataIntake();
    // Set before openAlgorithms, which opens just the rows named here.
    library.selection.store(algorithms);

    int stateLock = -1;
    int eventList = -1;
    int blockList = -1;
    // Stops at the first failure; the ids not reached stay -1 and are stored all the same, so
    // undoInit can give back what was made.
    const bool made = semaphoreCreate(&stateLock) == 0 && listCreate(&eventList) == 0 && listCreate(&blockList) == 0;
    library.stateLock.store(stateLock);
    library.eventList.store(eventList);
    library.blockList.store(blockList);
    if (!made) {
        undoInit();
        return QMX_RET_FAIL;
    }
    if (prepareConfigurationStore(directory) != QMX_RET_OK || !startDispatcherThread()) {
        undoInit();
        return QMX_RET_FAIL;
    }
    if (openAlgorithms() != QMX_RET_OK) {
        endDispatcherThread();
        undoInit();
        return QMX_RET_FAIL;
    }
    {
        // READY is posted before the flag below admits calls, so it comes ahead of the events of a
        // first Start.
        StateLock lock;
        postState(QMX_STATE_READY, QMX_REASON_NONE);
    }
    library.initialised.store(true);
    return QMX_RET_OK;
}

extern "C" QMX_API int QMX_SIG_Uninit(void) {
    // Uninit waits for the dispatcher thread to end; from the callback it could only wait for itself.
    if (onDispatcherThread()) return QMX_RET_FAIL;
    std::lock_guard lifecycle(lifecycleMutex);
    if (!library.initialised.load()) return QMX_RET_NOT_INIT;
    // Once this returns no admitted call is inside, so the teardown below has just the library's
    // own two threads to end.
    closeCallGate();

    if (hasCallback()) internalStop(QMX_REASON_USER);
    // Ends the processing thread well before its block list is destroyed; the dispatcher stays up
    // to deliver the events posted here.
    closeAlgorithms();
    releaseConfigurationStore();
    {
        StateLock lock;
        postState(QMX_STATE_RELEASED, QMX_REASON_NONE);
    }
    sleepMs(kReleasedDeliveryMs);  // lets the dispatcher deliver RELEASED
    dropBulkData();
    resetDataIntake();
    endDispatcherThread();
    library.selection.store(0);
    // Done after the dispatcher has ended, so that RELEASED still finds the callback. The host
    // must register again, or calls after the next Init answer QMX_RET_NO_CALLBACK.
    clearRegistration();
    // Its users, the two threads and the admitted calls, are gone by now.
    semaphoreClose(library.stateLock.exchange(-1));
    dropWaitingEvents();
    dropWaitingBlocks();
    listDestroy(library.eventList.exchange(-1));
    listDestroy(library.blockList.exchange(-1));
    return QMX_RET_OK;
}

extern "C" QMX_API int QMX_SIG_RegisterCallback(QmxEventCallback callback, int userData) {
    if (callback == nullptr) return QMX_RET_BAD_ARG;
    // Stored ahead of the gate, so a callback can be registered before Init; while the library is
    // initialised, registering also stops what runs, with reason 3.
    storeRegistration(callback, userData);
    ExportedCall call;
    if (call.admitted()) {
        awaitEventRoom();
        internalStop(QMX_REASON_CALLBACK);
    }
    return QMX_RET_OK;
}

extern "C" QMX_API int QMX_SIG_Start(int forceBaseline) {
    ExportedCall call;
    if (const int refused = call.refusal()) return refused;
    // Comes before the state lock, so that the lock is not held while waiting for room for events.
    awaitEventRoom();
    // Covers both the check and the post, so two racing Starts cannot both find a startable state.
    StateLock lock;
    if (!startableState(stateOf(currentStateWord()))) return QMX_RET_BAD_STATE;
    // Just the low byte counts: 1 and 0x0101 force a baseline, 0x0100 does not.
    const bool baseline = (forceBaseline & 0xFF) == 1 || selectedAlgorithmNeedsBaseline();
    postState(baseline ? QMX_STATE_BASELINE : QMX_STATE_RUNNING, QMX_REASON_NONE);
    return QMX_RET_OK;
}

extern "C" QMX_API int QMX_SIG_Pause(void) {
    ExportedCall call;
    if (const int refused = call.refusal()) return refused;
    awaitEventRoom();
    StateLock lock;
    const int32_t state = stateOf(currentStateWord());
    if (isRunningState(state)) {
        postState(QMX_STATE_PAUSED, QMX_REASON_USER);
        return QMX_RET_OK;
    }
    // An analysis of recorded data cannot be paused; in a state that is neither running nor bulk,
    // Pause succeeds and posts nothing.
    return state == QMX_STATE_BULK ? QMX_RET_FAIL : QMX_RET_OK;
}

extern "C" QMX_API int QMX_SIG_Stop(void) {
    ExportedCall call;
    if (const int refused = call.refusal()) return refused;
    awaitEventRoom();
    return internalStop(QMX_REASON_USER) ? QMX_RET_OK : QMX_RET_NOT_ACTIVE;
}

extern "C" QMX_API const char* QMX_SIG_SdkVersion(void) { return library.initialised.load() ? kSdkVersion : nullptr; }

extern "C" QMX_API const char* QMX_SIG_AlgoVersion(int algorithms) {
    if (!library.initialised.load()) return nullptr;
    // An empty text answers unknown bits, or 0 with nothing selected. Null comes from
    // versionOfSelected when no named algorithm is selected, as for 0 while a selection exists.
    if ((algorithms & ~QMX_SIG_ALL) != 0 || (algorithms == 0 && library.selection.load() == 0)) return "";
    return versionOfSelected(algorithms);
}

extern "C" QMX_API int QMX_SIG_SetConfig(int algorithm, int setting, int /*unused1*/, int /*unused2*/) {
    ExportedCall call;
    if (const int refused = call.refusal()) return refused;
    if ((algorithm & ~QMX_SIG_ALL) != 0) return QMX_RET_BAD_ALGO;
    if (algorithm == 0 && library.selection.load() == 0) return QMX_RET_NO_ALGO;
    // Every supported algorithm's setting is fixed at 1; nothing is ever changed.
    if (setting == 1) return QMX_RET_OK;
    // Matches single bits: 0x0100 with setting 2 answers QMX_RET_FAIL, while a combination such as
    // 0x0300, or 0, reaches the default and succeeds with nothing changed.
    switch (algorithm) {
        case QMX_SIG_ATTENTION:
        case QMX_SIG_MEDITATION:
        case QMX_SIG_BANDPOWER: return QMX_RET_FAIL;
        case QMX_SIG_BLINK: return QMX_RET_BAD_ARG;
        default: return QMX_RET_OK;
    }
}
