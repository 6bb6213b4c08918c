/*
 * Builds event records, queues them and hands them to the registered callback. The post functions
 * fill a record from newEvent and pass it to postEvent, which gives it to the event list;
 * deliverEvent later takes over the record, calls the callback and frees it. A record therefore
 * has one owner at a time, and an allocation failure just loses that event.
 */
#include "events.h"

#include <bit>
#include <new>

#include "algorithm_table.h"
#include "callback_registration.h"
#include "library_state.h"
#include "message_list.h"
#include "sample_block.h"
#include "worker_threads.h"

namespace qmx {
namespace {

// Keeps the bit pattern, not the number: 50.0f becomes 0x42480000 (1112014848), and a reader must
// cast the bits back to float.
int32_t floatWord(float value) { return std::bit_cast<int32_t>(value); }

// Compares whole values, so a mask with two algorithm bits set is rejected.
bool isAlgorithmBit(int32_t bit) {
    return bit == QMX_SIG_ATTENTION || bit == QMX_SIG_MEDITATION || bit == QMX_SIG_BLINK || bit == QMX_SIG_BANDPOWER;
}

bool resetsAlgorithms(int32_t stateWord) {
    const int32_t reason = reasonOf(stateWord);
    const int32_t state = stateOf(stateWord);
    return reason == QMX_REASON_PROFILE || reason == QMX_REASON_BASELINE || state == QMX_STATE_STOPPED ||
           state == QMX_STATE_BASELINE;
}

}  // namespace

QmxEvent* newEvent(int32_t kind, int32_t code) {
    auto* event = new (std::nothrow) QmxEvent{};
    if (event != nullptr) {
        event->kind = kind;
        event->code = code;
    }
    return event;
}

// Takes ownership in every case; the caller must not touch the record afterwards.
void postEvent(QmxEvent* event) {
    if (event == nullptr) return;
    if (listAppend(library.eventList.load(), event) != 0) delete event;
}

void postValueResult(int32_t algorithmBit, int16_t value) {
    QmxEvent* event = newEvent(QMX_EVENT_RESULT, algorithmBit);
    if (event != nullptr) event->value[0] = floatWord(static_cast<float>(value));
    postEvent(event);
}

void postResult(const float* values, int32_t algorithmBit, int32_t analysisMs, int32_t tag) {
    if (tag == REPLAY_TAG || values == nullptr || !isAlgorithmBit(algorithmBit) || library.eventList.load() < 0) return;
    QmxEvent* event = newEvent(QMX_EVENT_RESULT, algorithmBit);
    if (event == nullptr) return;
    // values must point to at least five floats, whichever algorithm posts.
    for (int i = 0; i < 5; ++i) event->value[i] = floatWord(values[i]);
    event->extra = analysisMs;
    postEvent(event);
}

void postBlink(int strength) {
    QmxEvent* event = newEvent(QMX_EVENT_RESULT, QMX_SIG_BLINK);
    if (event == nullptr) return;
    event->value[0] = floatWord(static_cast<float>(strength));
    event->extra = -1;
    postEvent(event);
}

void awaitEventRoom(const std::atomic<bool>* keepWaiting) {
    // The dispatcher is the thread that empties the list, so it would wait for itself.
    if (onDispatcherThread()) return;
    listAwaitRoom(library.eventList.load(), keepWaiting);
}

void deliverEvent(QmxEvent* event) {
    // The reset comes before the callback, so the host hears of the new state only once the
    // algorithms have been reset.
    if (event->kind == QMX_EVENT_STATE && library.algorithmsOpen.load() && resetsAlgorithms(event->code))
        resetSelectedAlgorithms();
    const Registration registration = currentRegistration();
    if (registration.callback != nullptr) {
        event->user_data = registration.userData;
        registration.callback(event->kind, event->code, event->value[0], event->value[1], event->value[2],
                              event->value[3], event->value[4], event->extra, event->user_data);
    }
    delete event;
}

void dropWaitingEvents() {
    const int list = library.eventList.load();
    // The count is tested first because listPop waits for a while on an empty list. A missing list
    // counts as -1 and ends the loop too.
    while (listCount(list) > 0) {
        void* data = nullptr;
        if (listPop(list, &data) != 0) break;
        delete static_cast<QmxEvent*>(data);
    }
}

}  // namespace qmx
