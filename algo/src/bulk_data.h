// Recorded data handed over at once (QMX_DATA_RECORDED): the library keeps a reference to the caller's
// samples and the processing thread reads them block by block. Guarded by the state lock.
#pragma once

#include <cstdint>

namespace qmx {

// The caller holds the state lock (or no other thread runs). count is a positive multiple of 512.
void setBulkData(const int16_t* samples, int count);
void dropBulkData();

// Called by the processing thread. Under the state lock, copies the next 512 samples into block and
// answers true. When the data is used up while the library analyses it, drops the reference and, after
// releasing the lock, stops the analysis with reason 0. Answers false when there is no block.
bool nextBulkBlock(int16_t* block);

}  // namespace qmx
