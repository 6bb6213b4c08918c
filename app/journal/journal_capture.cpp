/*
 * Copies values out of the program state into journal records, one for an analysed second and one
 * for the end of a session. The records hold copies, so they can be queued and written later while
 * the state moves on.
 */
#include "journal_capture.h"

#include <cmath>

namespace stillpoint::journal {

SecondValues captureSecond(const ProgramState& state, bool hadLevel) {
    SecondValues v;
    // The index is read once, so the recorded index and the history lookups below speak of the
    // same second.
    const std::int32_t i = state.sampleIndex.load();
    v.sampleIndex = i;
    v.hasLevel = hadLevel;
    // Without a level these four fields keep what SecondValues gives them, and hasLevel tells a
    // reader such as the CSV export to leave them blank.
    if (hadLevel) {
        v.level100 = historyAt(state.level100History, i);
        v.level200 = historyAt(state.level200History, i);
        v.distraction = historyAt(state.distractionHistory, i);
        v.sinking = historyAt(state.sinkingHistory, i);
    }
    v.poorSignal = state.poorSignalValue.load();
    const float total = state.totalPower.load();
    // Power is recorded even without a level, the ratio only with one. A power of 4 in a total of
    // 16 gives sqrt(0.25) = 0.5; the test on the total keeps zero out of the division.
    for (std::size_t b = 0; b < kBandCount; ++b) {
        const float power = state.bandPower[b].load();
        v.bandPower[b] = power;
        // The relative amplitude as the analysis computes it for the band history.
        v.bandRatio[b] = (hadLevel && total > 0.0F) ? std::sqrt(power / total) : 0.0F;
    }
    return v;
}

SessionEnd captureEnd(const ProgramState& state, EndReason reason, std::string status, std::string advice) {
    SessionEnd e;
    e.reason = reason;
    e.sessionSeconds = state.sessionSeconds;
    e.sessionClock = state.sessionClock;
    e.meanLevel100 = state.meanLevel100;
    e.meanLevel200 = state.meanLevel200;
    e.maxLevel100 = state.maxLevel100;
    e.maxLevel200 = state.maxLevel200;
    e.meditationSeconds = state.meditationSeconds;
    e.above90Seconds = state.above90Seconds;
    e.maxSolid60 = state.maxSolid60;
    e.mst50 = state.mst50;
    e.mst70 = state.mst70;
    e.mst80 = state.mst80;
    e.mst90 = state.mst90;
    e.mst100 = state.mst100;
    e.meanDistraction = state.meanDistraction;
    e.maxDistraction = state.maxDistraction;
    e.meanSinking = state.meanSinking;
    e.maxSinking = state.maxSinking;
    for (std::size_t b = 0; b < kBandCount; ++b) {
        e.bandMeanRatio[b] = state.bandMeanRatio[b];
        e.bandMeanPower[b] = state.bandMeanPower[b];
        e.bandMaxPower[b] = state.bandMaxPower[b];
    }
    e.status = std::move(status);
    e.advice = std::move(advice);
    return e;
}

}  // namespace stillpoint::journal
