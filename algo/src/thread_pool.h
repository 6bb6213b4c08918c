// The thread pool: five slots for the library's worker threads, named by slot index.
#pragma once

namespace qmx {

constexpr int kThreadSlots = 5;

// A thread's body; it is called with a null argument and its result is ignored.
using ThreadRoutine = int (*)(void* argument);

// 3: pools not set up, routine or index null; 4: all slots taken; -1: the thread could not be started.
// The thread gets the system's default stack, which holds every analysis of the library.
int threadStart(ThreadRoutine routine, int* index);

// 1: invalid slot. Frees the slot. The library closes a slot only after its thread has left its loop;
// closing joins the thread, so no library code runs on it once the slot is free.
int threadClose(int index);

int threadsInUse();

// Used by the pool set-up and tear-down only.
void clearThreadSlots();
void closeAllThreads();

}  // namespace qmx
