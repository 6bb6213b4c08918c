// The library's one blink detector, fed by the processing thread's block step.
#pragma once

#include <cstdint>

namespace qmx {

// Examines one sample with its block's tag; the strength of a blink that ends at this sample, or 0.
// The detector lives for the whole process and is never reset by Init or Uninit. Processing thread only.
int detectBlink(int32_t tag, int16_t sample);

}  // namespace qmx
