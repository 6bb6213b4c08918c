// Message lists: ten FIFO lists of opaque pointers, named by slot index, each holding at most 100 nodes.
// A list owns its nodes, never the data they point to. Every operation runs under the list guard.
//
// Waiting: each list has a condition that every change of the list signals (a node added or taken, the
// slot created or destroyed, a poke). A waiter tests the list under the guard and waits on the condition
// without the guard, so the other side can make progress; it wakes when the other side changes the list
// or when its time limit runs out, never in between. The time limits are those of the sleep-polling
// lists they replace: a push gives up once more than its timeout has passed, a pop once more than 20 ms
// have passed.
#pragma once

#include <atomic>
#include <cstdint>

namespace qmx {

constexpr int kListSlots = 10;
constexpr uint32_t kListCapacity = 100;
constexpr uint16_t kNoTimeLimit = 0xFFFF;
constexpr unsigned kPopPatienceMs = 20;
constexpr unsigned kListPollMs = 10;

// 3: pools not set up or index null; 4: all slots taken.
int listCreate(int* index);
// 1: invalid slot. Frees every node; the data pointed to is left alone. Wakes the list's waiters, who then
// answer 1.
int listDestroy(int index);
// 1: invalid slot; 3: data null; 2: still full once more than timeoutMs have passed since the wait began
// (never with kNoTimeLimit); -1: no memory for the node.
int listPush(int index, void* data, uint16_t timeoutMs);
// Like listPush, but never waits: appends even to a full list. For posters that must not wait for room
// because the one who makes room may be waiting for them (see events.h).
int listAppend(int index, void* data);
// 1: invalid slot; 3: out pointer null; 2: still empty once more than 20 ms have passed.
int listPop(int index, void** data);
// Like listPop, but never waits: 2 at once when the list is empty.
int listTryPop(int index, void** data);
// Number of nodes, or -1 for an invalid slot.
long listCount(int index);

// The waits of the worker threads, which have nothing to do until the list changes.
//
// listPokeMark: the number of pokes the list has had so far (0 for an invalid slot).
// listAwait: returns once the list holds a node, the list has had a poke after `pokeMark` or was destroyed,
// keepWaiting turns false, or limitMs have passed (kNoTimeLimit: no limit). Takes nothing. 0; 1 for an
// invalid slot (at once). keepWaiting is tested under the guard: whoever clears it calls listWakeAll()
// afterwards. A waiter takes its mark before it looks for work, so a poke that comes while it looks is
// never missed.
uint32_t listPokeMark(int index);
int listAwait(int index, uint32_t pokeMark, const std::atomic<bool>& keepWaiting, uint16_t limitMs);
// listAwaitRoom: returns once the list holds fewer than kListCapacity nodes, or keepWaiting (when given)
// turns false. 0; 1 for an invalid slot (at once).
int listAwaitRoom(int index, const std::atomic<bool>* keepWaiting);
// Wakes the listAwait waiters of one list without changing it (there may be work elsewhere for them).
void listPoke(int index);
// Wakes every waiter of every list, who then tests its keepWaiting flag again.
void listWakeAll();

// Used by the pool set-up and tear-down only. clearListSlots answers false when the lists' conditions
// cannot be made.
bool clearListSlots();
void destroyAllLists();
int listsInUse();

}  // namespace qmx
