/*
 * Puts groups of ProgramState fields back to their starting or idle values, in layers. The level
 * totals are the shared core: the Start command clears them directly, a session begin through the
 * wider statistics reset. The two library marks stand apart and leave the session's totals in
 * place, so they can still be read after the stop.
 */
#include "session_resets.h"

namespace stillpoint {

namespace {

void resetRunsAndLongestRuns(ProgramState& state) {
    for (auto* counter : {&state.run50, &state.run60, &state.run70, &state.run80, &state.run90, &state.run100,
                          &state.mst50, &state.maxSolid60, &state.mst70, &state.mst80, &state.mst90, &state.mst100}) {
        *counter = 0;
    }
}

// The level's sums, counts and runs, and the distraction and sinking sums and maxima.
void resetLevelTotals(ProgramState& state) {
    state.level100Sum = 0;
    state.level200Sum = 0;
    state.meditationSeconds = 0;
    state.above90Seconds = 0;
    resetRunsAndLongestRuns(state);
    state.distractionSum = 0;
    state.sinkingSum = 0;
    state.maxDistraction = 0;
    state.maxSinking = 0;
}

}  // namespace

void resetSessionStatistics(ProgramState& state) {
    state.ringIndex = 0;
    state.powerSamples = 0.0;
    resetLevelTotals(state);
    state.maxLevel100 = 0;
    state.maxLevel200 = 0;
    for (std::size_t b = 0; b < kBandCount; ++b) {
        state.bandRatioSum[b] = 0.0F;
        state.bandPowerSum[b] = 0.0F;
        state.bandMaxPower[b] = 0;
    }
}

void resetForSessionBegin(ProgramState& state) {
    state.skipPending = true;
    state.sessionSeconds = 0;
    state.sampleIndex = 0;
    resetSessionStatistics(state);
    state.interferenceSlot = 0;
    state.interferenceWindow = {};
    state.interferenceShown = false;
    state.sessionRunning = true;
}

// The ring index, level maxima and band figures keep their old values here; resetForSessionBegin
// is what clears them.
void resetForStartCommand(ProgramState& state) {
    state.skipPending = true;
    state.sessionSeconds = 0;
    state.sessionClock = 0;
    resetLevelTotals(state);
    state.sampleIndex = 0;
}

void markLibraryStopped(ProgramState& state) {
    state.soundAudible = false;
    state.noisePlaying = false;
    state.tonePlaying = false;
    state.sessionRunning = false;
    state.idle = true;
    state.algoRunning = false;
}

void markLibraryReleased(ProgramState& state) {
    // noisePlaying and tonePlaying are left as they are; markLibraryStopped is the one that clears
    // them.
    state.soundAudible = false;
    state.sessionRunning = false;
    state.signalLost = false;
    state.idle = true;
    state.shownSignalLevel = 0;
    state.algoRunning = false;
    state.algoInited = false;
}

}  // namespace stillpoint
