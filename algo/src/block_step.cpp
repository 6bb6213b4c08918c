/*
 * Passes one block to the observer, then to the selected rows, then sample by sample to the blink
 * detector, posting each blink as it is found. The two hooks are atomic pointers, so a swap never
 * leaves the step with a half-written one.
 */
#include "block_step.h"

#include <atomic>

#include "QmxCalcDll.h"
#include "algorithm_table.h"
#include "blink_detection.h"
#include "events.h"
#include "library_state.h"

namespace qmx {
namespace {

constexpr BlinkDetector kLibraryBlinkDetector = &detectBlink;

std::atomic<BlinkDetector> blinkDetector{kLibraryBlinkDetector};
std::atomic<BlockObserver> blockObserver{nullptr};

}  // namespace

void runBlockStep(const int16_t* samples, int count, int32_t tag) {
    if (BlockObserver observer = blockObserver.load()) observer(samples, count, tag);
    processOnSelectedAlgorithms(samples, count, tag);
    // Loaded once, so a single detector sees the whole block.
    BlinkDetector detect = blinkDetector.load();
    if ((library.selection.load() & QMX_SIG_BLINK) == 0 || detect == nullptr) return;
    for (int i = 0; i < count; ++i) {
        const int strength = detect(tag, samples[i]);
        if (strength != 0) postBlink(strength);
    }
}

void replaceBlinkDetector(BlinkDetector detector) {
    blinkDetector.store(detector != nullptr ? detector : kLibraryBlinkDetector);
}

void setBlockObserver(BlockObserver observer) { blockObserver.store(observer); }

}  // namespace qmx
