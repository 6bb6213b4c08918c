/*
 * Routes each buffer passed to QMX_SIG_DataStream by its type. A raw block is only parked in
 * pending; the poor-signal value that follows is stepped through the gate and decides whether the
 * block is queued for the processing thread, held in the ring or dropped, and whether the analysis
 * pauses, resumes or stops. The raw block must therefore come before its poor-signal value.
 * Attention and meditation values become result events directly, and recorded data starts the bulk
 * state.
 */
#include "data_intake.h"

#include <algorithm>
#include <new>

#include "QmxCalcDll.h"
#include "algorithm_table.h"
#include "bulk_data.h"
#include "call_gate.h"
#include "events.h"
#include "library_state.h"
#include "message_list.h"
#include "recovery_ring.h"
#include "sample_block.h"
#include "signal_gate.h"

namespace qmx {
namespace {

// Stands in the tag of a pending block until takePoorSignal overwrites it with the signal value.
constexpr int32_t kTagAwaitingSignal = 200;
// Bounds the wait in queueBlocks, which happens with the state lock held.
constexpr uint16_t kBlockPushLimitMs = 20;

// All three are used under the state lock only.
SampleBlock* pending = nullptr;  // the raw block received last, waiting for the next poor-signal value
RecoveryRing ring;
SignalGate gate;

void discardPending() {
    freeSampleBlock(pending);
    pending = nullptr;
}

// A second raw block before a poor-signal value replaces the first: the SampleBlock is reused and
// only its samples are freed. If the new samples cannot be allocated, pending stays with null
// samples and count 0, so users of pending must test samples too.
int takeRawBlock(const int16_t* data, int count) {
    if (count != kBlockSamples) return QMX_RET_BAD_ARG;
    if (pending != nullptr) {
        delete[] pending->samples;
        pending->samples = nullptr;
    } else {
        pending = new (std::nothrow) SampleBlock;
        if (pending == nullptr) return QMX_RET_NO_MEMORY;
    }
    pending->tag = kTagAwaitingSignal;
    pending->count = 0;
    pending->samples = new (std::nothrow) int16_t[kBlockSamples];
    if (pending->samples == nullptr) return QMX_RET_NO_MEMORY;
    std::copy_n(data, kBlockSamples, pending->samples);
    pending->count = kBlockSamples;
    return QMX_RET_OK;
}

// Answers OK even when nothing is posted: a value that arrives while paused, or whose algorithm is
// not selected, is dropped.
int forwardValue(int type, int16_t value, int count, int32_t stateWord) {
    if (count != 1) return QMX_RET_BAD_ARG;
    const int32_t bit = type == QMX_DATA_ATTENTION ? QMX_SIG_ATTENTION : QMX_SIG_MEDITATION;
    if (library.eventList.load() >= 0 && stateOf(stateWord) != QMX_STATE_PAUSED &&
        (library.selection.load() & bit) != 0)
        postValueResult(bit, value);
    return QMX_RET_OK;
}

// Hands the held ring blocks (tag REPLAY_TAG) and then the pending block to the processing thread.
// The ring blocks are appended without waiting: this runs under the state lock, which the processing
// thread takes at the top of every pass, so waiting here for it to make room could never end.
int queueBlocks() {
    const int blockList = library.blockList.load();
    for (int i = 0; i < ring.count; ++i) {
        SampleBlock* replay = newSampleBlock(ring.slots[i], REPLAY_TAG);
        // A block the list did not accept still belongs to this function and must be freed here.
        if (replay != nullptr && listAppend(blockList, replay) != 0) freeSampleBlock(replay);
    }
    ring.clear();
    if (listPush(blockList, pending, kBlockPushLimitMs) != 0) {
        discardPending();
        return QMX_RET_FAIL;
    }
    pending = nullptr;  // the block list owns it now
    return QMX_RET_OK;
}

int takePoorSignal(int16_t value, int count, int32_t stateWord) {
    if (count != 1) return QMX_RET_BAD_ARG;
    const int32_t state = stateOf(stateWord);
    const GateOutcome outcome = gate.step(value);
    const bool waitingOrRestored = outcome == GATE_WAITING || outcome == GATE_RESTORED;

    // A non-zero value while the gate still waits breaks the recovery, so the blocks held so far
    // are given up.
    if (value != 0 && outcome == GATE_WAITING) ring.clear();
    // Holding the block leaves pending null, so the queueing below is skipped for this value. The
    // held blocks go out later, ahead of the next block that reaches queueBlocks.
    if (value == 0 && waitingOrRestored && pending != nullptr && pending->samples != nullptr) {
        ring.hold(pending->samples);
        discardPending();
    }

    postEvent(newEvent(QMX_EVENT_SIGNAL, signalLevel(value)));

    int result = QMX_RET_OK;
    if (pending != nullptr && pending->samples != nullptr) {
        pending->tag = value;
        // Tested before the gate outcome: during the baseline a non-zero value restarts the
        // algorithms and drops the block whatever the gate answered.
        if (state == QMX_STATE_BASELINE && value != 0) {
            resetSelectedAlgorithms();
        } else if (outcome == GATE_LOST) {
            ring.clear();
        } else if (outcome == GATE_WAITING || outcome == GATE_LOST_LONG) {
            // dropped below
        } else {
            result = queueBlocks();
        }
    }
    // queueBlocks leaves pending null on success and on failure, so this frees only a block that
    // was not handed over.
    discardPending();

    // GATE_RESTORED resumes only a pause whose reason is the signal; a pause with another reason
    // stays in force.
    if ((outcome == GATE_LOST || outcome == GATE_WAITING) && isRunningState(state))
        postState(QMX_STATE_PAUSED, QMX_REASON_SIGNAL);
    else if (outcome == GATE_LOST_LONG && (isRunningState(state) || state == QMX_STATE_PAUSED))
        postState(QMX_STATE_STOPPED, QMX_REASON_SIGNAL);
    else if (outcome == GATE_RESTORED && stateOf(stateWord) == QMX_STATE_PAUSED &&
             reasonOf(stateWord) == QMX_REASON_SIGNAL)
        postState(QMX_STATE_RUNNING, QMX_REASON_SIGNAL);
    return result;
}

int takeRecordedData(const int16_t* data, int count) {
    if (count % kBlockSamples != 0) return QMX_RET_BAD_ARG;
    setBulkData(data, count);
    postState(QMX_STATE_BULK, QMX_REASON_NONE);
    return QMX_RET_OK;
}

}  // namespace

// Raw blocks must still get in during a signal pause, because takePoorSignal fills the ring from
// them.
bool dataTypeAdmitted(int type, int32_t stateWord) {
    const int32_t state = stateOf(stateWord);
    if (isRunningState(state)) return true;
    if (state == QMX_STATE_PAUSED && reasonOf(stateWord) == QMX_REASON_SIGNAL) return true;
    return type == QMX_DATA_POOR_SIGNAL;
}

void resetDataIntake() {
    discardPending();
    ring.clear();
    gate.reset();
}

int heldRecoveryBlocks() {
    StateLock lock;
    return ring.count;
}

bool rawBlockPending() {
    StateLock lock;
    return pending != nullptr && pending->samples != nullptr;
}

}  // namespace qmx

extern "C" QMX_API int QMX_SIG_DataStream(int type, const int16_t* data, int count) {
    using namespace qmx;
    ExportedCall call;
    if (const int refused = call.refusal()) return refused;
    if (type >= 6 || data == nullptr || count <= 0) return QMX_RET_BAD_ARG;
    if (!dataTypeAdmitted(type, currentStateWord())) return QMX_RET_DATA_REFUSED;

    awaitEventRoom();
    StateLock lock;
    // The state read under the lock decides; another thread may have changed it since the check above.
    const int32_t stateWord = currentStateWord();
    // While stopped, the gate starts afresh on each call that gets this far, so earlier signal
    // values do not carry over into the next run.
    if (stateOf(stateWord) == QMX_STATE_STOPPED) gate.reset();
    if (!dataTypeAdmitted(type, stateWord)) return QMX_RET_DATA_REFUSED;
    switch (type) {
        case QMX_DATA_RAW: return takeRawBlock(data, count);
        case QMX_DATA_ATTENTION:
        case QMX_DATA_MEDITATION: return forwardValue(type, data[0], count, stateWord);
        case QMX_DATA_POOR_SIGNAL: return takePoorSignal(data[0], count, stateWord);
        case QMX_DATA_RECORDED: return takeRecordedData(data, count);
        default: return QMX_RET_BAD_ARG;
    }
}
