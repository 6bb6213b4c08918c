// Set-up and tear-down of the library's fixed resource pools and their two guards.
//
// The pool guard serialises slot allocation in the semaphore, thread and file pools and every file
// operation; the list guard serialises every message list operation. No operation takes one guard while
// holding the other, and none holds a guard while it sleeps.
#pragma once

#include "binary_semaphore.h"

namespace qmx {

// Clears every pool slot and creates the two guards. Runs once when the library is loaded;
// answers false (and changes nothing) when the pools are set up already or a guard cannot be made.
bool setUpPools();

// Closes every file, thread and semaphore still in use, destroys every list and closes the guards.
void tearDownPools();

// True between setUpPools() and tearDownPools().
bool poolsReady();

BinarySemaphore& poolGuard();
BinarySemaphore& listGuard();

// Holds a guard for the lifetime of the object.
class GuardHold {
public:
    explicit GuardHold(BinarySemaphore& guard) : guard_(guard) { guard_.acquire(); }
    ~GuardHold() { guard_.release(); }
    GuardHold(const GuardHold&) = delete;
    GuardHold& operator=(const GuardHold&) = delete;

private:
    BinarySemaphore& guard_;
};

}  // namespace qmx
