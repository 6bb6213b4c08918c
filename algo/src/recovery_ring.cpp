/*
 * Copies raw blocks into fixed slots; a fifth hold() in a row leaves the ring empty, and the sixth
 * starts again at slot 0.
 */
#include "recovery_ring.h"

#include <algorithm>

namespace qmx {

void RecoveryRing::hold(const int16_t* samples) {
    if (count >= kSlots) {
        clear();
        return;
    }
    std::copy_n(samples, kBlockSamples, slots[count]);
    ++count;
}

}  // namespace qmx
