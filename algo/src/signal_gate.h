// The signal gate: turns the headset's poor-signal values into pause, stop and resume decisions.
// Four poor values in a row pause the analysis; six further poor values stop it; while paused, four
// perfect values (0) in a row resume it.
#pragma once

namespace qmx {

enum GateOutcome {
    GATE_OK = 0,           // acceptable value, nothing to change
    GATE_ESTABLISHED = 1,  // fourth 0 in a row, the first time since the gate was reset
    GATE_BAD = 2,          // poor value, fewer than four in a row, not paused
    GATE_LOST = 3,         // fourth poor value in a row: pause
    GATE_WAITING = 4,      // paused by the gate and not good again yet
    GATE_LOST_LONG = 5,    // sixth or later poor value since the gate paused: stop
    GATE_RESTORED = 6      // fourth 0 in a row while paused: resume
};

// Poor: 25, or 29 and above except 53. Every other value, negative ones included, is acceptable.
bool isPoorValue(int value);

// QMX_SIGNAL_GOOD for 0, QMX_SIGNAL_NONE for 200, QMX_SIGNAL_POOR for other poor values, else MEDIUM.
int signalLevel(int value);

struct SignalGate {
    int badRun = 0;
    int goodRun = 0;
    bool pausedByGate = false;
    bool established = false;
    int pauseAfter = 4;
    int stopAfter = 6;

    void reset() { *this = SignalGate{}; }
    GateOutcome step(int value);
};

}  // namespace qmx
