// The recovery ring: up to four raw blocks taken while the sensor regains contact during a pause, re-fed
// to the analysis ahead of the first block after the resume.
#pragma once

#include <cstdint>

#include "sample_block.h"

namespace qmx {

struct RecoveryRing {
    static constexpr int kSlots = 4;

    int16_t slots[kSlots][kBlockSamples] = {};
    int count = 0;  // slots in use, filled from slot 0 upwards

    void clear() { count = 0; }
    // Stores a copy in the next slot; when all four are in use, stores nothing and empties the ring.
    void hold(const int16_t* samples);
};

}  // namespace qmx
