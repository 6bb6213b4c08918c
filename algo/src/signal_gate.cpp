/*
 * Turns each signal value into one gate outcome by counting runs of poor and of perfect values,
 * which carry over from one step() to the next.
 */
#include "signal_gate.h"

#include "QmxCalcDll.h"
#include "analysis/block_tags.h"

namespace qmx {
namespace {

constexpr int kOffHead = 200;
constexpr int kGoodRunToResume = 4;

}  // namespace

bool isPoorValue(int value) { return analysis::isPoorSignal(value); }

int signalLevel(int value) {
    if (value == 0) return QMX_SIGNAL_GOOD;
    // 200 is itself a poor value, so this test must come before isPoorValue.
    if (value == kOffHead) return QMX_SIGNAL_NONE;
    return isPoorValue(value) ? QMX_SIGNAL_POOR : QMX_SIGNAL_MEDIUM;
}

GateOutcome SignalGate::step(int value) {
    const bool poor = isPoorValue(value);
    // Only 0 extends the run; an acceptable 26 ends it just as a poor value does.
    goodRun = value == 0 ? goodRun + 1 : 0;
    if (poor) {
        ++badRun;
        if (badRun >= pauseAfter && !pausedByGate) {
            pausedByGate = true;
            // Counting restarts at the pause: of ten poor values in a row, the fourth gives
            // GATE_LOST and the tenth GATE_LOST_LONG.
            badRun = 0;
            return GATE_LOST;
        }
        if (badRun >= stopAfter) return GATE_LOST_LONG;
        return pausedByGate ? GATE_WAITING : GATE_BAD;
    }
    badRun = 0;
    if (!pausedByGate && established) return GATE_OK;
    if (goodRun == kGoodRunToResume) {
        if (pausedByGate) {
            pausedByGate = false;
            return GATE_RESTORED;
        }
        if (!established) {
            established = true;
            return GATE_ESTABLISHED;
        }
    }
    return pausedByGate ? GATE_WAITING : GATE_OK;
}

}  // namespace qmx
