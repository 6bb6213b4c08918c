#include "bulk_data.h"

#include <algorithm>

#include "library_state.h"
#include "sample_block.h"

namespace qmx {
namespace {

// Changed and read under the state lock only.
const int16_t* bulkSamples = nullptr;
int bulkLength = 0;
int bulkPosition = 0;

}  // namespace

void setBulkData(const int16_t* samples, int count) {
    bulkSamples = samples;
    bulkLength = count;
    bulkPosition = 0;
}

void dropBulkData() { setBulkData(nullptr, 0); }

bool nextBulkBlock(int16_t* block) {
    StateLock lock;
    if (bulkPosition < bulkLength) {
        // Copied under the lock: once a stop has dropped the reference, the caller may free its samples.
        std::copy_n(bulkSamples + bulkPosition, kBlockSamples, block);
        bulkPosition += kBlockSamples;
        return true;
    }
    const int32_t state = stateOf(currentStateWord());
    if (bulkSamples != nullptr && bulkPosition == bulkLength &&
        (state == QMX_STATE_BULK || state == QMX_STATE_RESERVED)) {
        // Under the same lock as the check: a Stop and Start, or new recorded data, in between must not
        // be stopped as the end of this recording.
        stopLocked(QMX_REASON_NONE);
    }
    return false;
}

}  // namespace qmx
