// Message lists: ten FIFO lists of opaque pointers, named by slot index, each holding at most 100 nodes.
// A list owns its nodes, never the data they point to. Every operation runs under the list guard; the
// waits of push and pop sleep without it, 10 ms at a time, so that the other side can make progress.
#pragma once

#include <cstdint>

namespace qmx {

constexpr int kListSlots = 10;
constexpr uint32_t kListCapacity = 100;
constexpr uint16_t kNoTimeLimit = 0xFFFF;
constexpr unsigned kPopPatienceMs = 20;
constexpr unsigned kListPollMs = 10;

// 3: pools not set up or index null; 4: all slots taken.
int listCreate(int* index);
// 1: invalid slot. Frees every node; the data pointed to is left alone.
int listDestroy(int index);
// 1: invalid slot; 3: data null; 2: still full once more than timeoutMs have passed since the wait began
// (never with kNoTimeLimit); -1: no memory for the node.
int listPush(int index, void* data, uint16_t timeoutMs);
// Like listPush, but never waits: appends even to a full list. For posters that must not wait for room
// because the one who makes room may be waiting for them (see events.h).
int listAppend(int index, void* data);
// 1: invalid slot; 3: out pointer null; 2: still empty once more than 20 ms have passed.
int listPop(int index, void** data);
// Number of nodes, or -1 for an invalid slot.
long listCount(int index);

// Used by the pool set-up and tear-down only.
void clearListSlots();
void destroyAllLists();
int listsInUse();

} // namespace qmx
