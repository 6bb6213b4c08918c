// The block step of the processing thread: one block of raw samples through the selected algorithms.
#pragma once

#include <cstdint>

namespace qmx {

// Examines one sample of a block with the block's tag; answers the strength of a blink that ends at this
// sample, or 0.
using BlinkDetector = int (*)(int32_t tag, int16_t sample);

// Calls process on every selected row that has it, in table order; then, when QMX_SIG_BLINK is selected,
// feeds the samples one by one to the blink detector and posts a blink result for every non-zero strength.
void runBlockStep(const int16_t* samples, int count, int32_t tag);

// Replaces the blink detector; null restores the library's own. For tests of the frame only.
void replaceBlinkDetector(BlinkDetector detector);

// Sees every block the step runs on, before the algorithms do. For tests of the frame only.
using BlockObserver = void (*)(const int16_t* samples, int count, int32_t tag);
void setBlockObserver(BlockObserver observer);

}  // namespace qmx
