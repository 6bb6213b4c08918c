// The data intake behind QMX_SIG_DataStream: admission by state, the pending raw block, the signal gate,
// the recovery ring and the hand-over of recorded data. Everything here is guarded by the state lock.
#pragma once

#include <cstdint>

namespace qmx {

// Whether a data type is admitted in the state of stateWord: every type while running, every type while
// paused by the gate (reason 7), otherwise only the poor-signal value.
bool dataTypeAdmitted(int type, int32_t stateWord);

// At Init and Uninit (no other thread inside the library): drops the pending block, empties the recovery
// ring and resets the gate.
void resetDataIntake();

// Tests only: the recovery ring's count and whether a raw block waits for its poor-signal value.
int heldRecoveryBlocks();
bool rawBlockPending();

}  // namespace qmx
