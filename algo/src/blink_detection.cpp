#include "blink_detection.h"

#include "analysis/blink_detector.h"

namespace qmx {
namespace {

constinit analysis::BlinkDetector detector;  // zero at load

}  // namespace

int detectBlink(int32_t tag, int16_t sample) { return detector.detect(tag, sample); }

}  // namespace qmx
