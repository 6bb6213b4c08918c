// Posting events onto the event list and delivering them on the dispatcher thread.
//
// Posters never wait for room in the event list: they may hold the state lock or the band-power lock,
// which the dispatcher thread needs (the callback may call Start, Pause, Stop or DataStream; state events
// reset the algorithms), or they may be the dispatcher thread itself. Instead, every thread other than the
// dispatcher waits for room with awaitEventRoom() before it takes a lock for work that posts. The list then
// stays within its capacity plus the few events of the calls already past that wait.
#pragma once

#include <atomic>
#include <cstdint>

#include "QmxCalcDll.h"

namespace qmx {

// A zeroed record of the given kind and code, or null when there is no memory.
QmxEvent* newEvent(int32_t kind, int32_t code);

// Appends the record onto the event list. A null record is ignored; a record that cannot be queued (no
// event list, no memory for the node) is freed: that event is not posted.
void postEvent(QmxEvent* event);

// RESULT {code = algorithmBit, value[0] = value converted to float}, for attention and meditation.
void postValueResult(int32_t algorithmBit, int16_t value);

// The result poster handed to the algorithms' open operation: RESULT {code = algorithmBit,
// value = the five values, extra = analysisMs}. Posts nothing for REPLAY_TAG, without an event list, or
// for a bit that is not one of the four algorithms.
void postResult(const float* values, int32_t algorithmBit, int32_t analysisMs, int32_t tag);

// RESULT {QMX_SIG_BLINK, value[0] = strength converted to float, extra = -1}.
void postBlink(int strength);

// Waits while the event list is full, until the dispatcher takes an event. Returns at once on the dispatcher
// thread, without an event list, or when keepWaiting (if given) turns false (whoever clears it calls
// listWakeAll()).
void awaitEventRoom(const std::atomic<bool>* keepWaiting = nullptr);

// The dispatcher thread's delivery of one record: resets the algorithms on the state events that call for
// it, calls the callback registered at this moment with the current user data, frees the record.
void deliverEvent(QmxEvent* event);

// Frees every record still waiting in the event list (at Uninit, before the list is destroyed).
void dropWaitingEvents();

}  // namespace qmx
