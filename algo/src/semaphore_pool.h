// The semaphore pool: ten binary semaphores, named by slot index, used as locks (the state lock, the
// band-power lock). Every operation answers 0 on success.
#pragma once

namespace qmx {

constexpr int kSemaphoreSlots = 10;

// 3: pools not set up or index null; 4: all slots taken; -1: the semaphore could not be made.
int semaphoreCreate(int* index);
// 1: invalid slot. Frees the slot.
int semaphoreClose(int index);
// 1: invalid slot. Waits without a time limit until the semaphore is free and takes it.
int semaphoreWait(int index);
// 1: invalid slot. Gives the semaphore back once.
int semaphoreRelease(int index);

int semaphoresInUse();

// Used by the pool set-up and tear-down only.
void clearSemaphoreSlots();
void closeAllSemaphores();

}  // namespace qmx
