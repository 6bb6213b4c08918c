/*
 * Carries one second from the latest band powers to statistics, histories and posted texts. The
 * second is counted first, and unusable powers end the work there. Otherwise each band's share of
 * the total fills its statistics and, for the six lower bands, the ratio ring; the ring gives L,
 * from which distraction, sinking and the scaled levels follow. The steps share ProgramState and
 * depend on their order, since later ones read the indices, totals and ring slot set by earlier
 * ones.
 */
#include "per_second_analysis.h"

#include <array>
#include <cmath>

#include "control_ids.h"
#include "level.h"
#include "mains_interference.h"
#include "numeric_conversions.h"
#include "seconds_to_text.h"
#include "session_resets.h"
#include "statistics_texts.h"

namespace stillpoint {

namespace {

using Powers = std::array<float, kBandCount>;
using HistoryBytes = std::array<int, kBandCount>;

// Second bookkeeping: tick second, indices, the thirty-second skip and the session time.
void countSecond(ProgramState& state, UiRequests& ui, SessionClock& clock) {
    state.lastTickSecond = clock.utcSecond();
    ++state.sampleIndex;
    ++state.sessionSeconds;
    // With the skip on, second 31 clears the statistics and itself becomes second 1. skipPending
    // keeps this from repeating 30 seconds later. The counters are set after the reset so that
    // this second is already counted.
    if (state.skipFirst30 && state.sessionSeconds > 30 && state.skipPending) {
        state.skipPending = false;
        resetSessionStatistics(state);
        state.sessionSeconds = 1;
        state.sampleIndex = 1;
        state.sessionClock = 1;
    } else {
        ++state.sessionClock;
    }
    ui.postSetText(IDC_SESSION_TIME, secondsToText(state.sessionClock));
}

bool powersUsable(const Powers& p, float total) {
    for (const float power : p) {
        if (!std::isfinite(power) || power < 0.0F) {
            return false;
        }
    }
    // Finite powers can still add up to infinity in single precision, so the total is tested as
    // well. It must be above 0 because bandStatistics divides by it.
    return std::isfinite(total) && total > 0.0F;
}

// Ratio ring entry, history byte, ratio and power statistics of one band, and their texts.
// Returns the band's history byte of this second.
int bandStatistics(ProgramState& state, UiRequests& ui, Band band, float power, int i) {
    const std::size_t b = idx(band);
    // Counts only seconds with usable power, this one included, so it is at least 1 when used as a
    // divisor.
    const double samples = state.powerSamples;
    if (b < kRingBandCount) {
        const float six = state.sixBandPower;
        // The gamma bands have no ring, and the six-band sum can be 0 when only they carry power.
        state.ratioRing[b][static_cast<std::size_t>(state.ringIndex & 3)] = six > 0.0F ? std::sqrt(power / six) : 0.0F;
    }
    const float ratio = std::sqrt(power / state.totalPower.load());
    // The root of the share, in percent: a band with a quarter of the total power has ratio 0.5
    // and byte 50. A share cannot exceed 1, so the byte stays within 0 to 100.
    const int historyByte = roundToInt(100.0F * ratio);
    setHistory(state.bandHistory[b], i, historyByte);

    const BandControls controls = bandControls(band);
    const float ratioSum = state.bandRatioSum[b] + ratio;
    state.bandRatioSum[b] = ratioSum;
    state.bandMeanRatio[b] = static_cast<float>(ratioSum / samples);
    ui.postSetText(controls.ratio, formatText("%1.2f", static_cast<double>(state.bandMeanRatio[b].load())));

    const float powerSum = state.bandPowerSum[b] + power;
    state.bandPowerSum[b] = powerSum;
    state.bandMeanPower[b] = truncateToInt(powerSum / samples);
    ui.postSetText(controls.power, formatText("%d", state.bandMeanPower[b].load()));

    if (power > static_cast<float>(state.bandMaxPower[b].load())) {
        state.bandMaxPower[b] = truncateToInt(power);
    }
    ui.postSetText(controls.max, formatText("%d", state.bandMaxPower[b].load()));
    return historyByte;
}

// Distraction and sinking of this second, their histories, sums, means, maxima and texts.
void distractionAndSinking(ProgramState& state, UiRequests& ui, const Powers& p, const HistoryBytes& bytes,
                           std::int32_t L, int i) {
    const int alpha1Byte = bytes[idx(Band::Alpha1)];
    const int alpha2Byte = bytes[idx(Band::Alpha2)];
    const int gamma1Byte = bytes[idx(Band::Gamma1)];
    const int gamma2Byte = bytes[idx(Band::Gamma2)];

    const std::int32_t d =
        distractionValue(p[idx(Band::Alpha1)], p[idx(Band::Beta1)], p[idx(Band::Beta2)], alpha1Byte, L);
    // Stored even when 0, so the histories have an entry for each analysed second.
    state.distraction = d;
    setHistory(state.distractionHistory, i, d);

    const std::int32_t s =
        sinkingValue(alpha1Byte, alpha2Byte, gamma1Byte, p[idx(Band::Gamma1)], gamma2Byte, p[idx(Band::Gamma2)], L);
    state.sinking = s;
    setHistory(state.sinkingHistory, i, s);

    state.distractionSum += d;
    state.sinkingSum += s;
    // i is at least 1 here; the guard only keeps a Start command racing with a late tick harmless.
    state.meanDistraction = i > 0 ? state.distractionSum / i : 0;
    state.meanSinking = i > 0 ? state.sinkingSum / i : 0;

    ui.postSetText(IDC_DISTRACTION_MEAN, formatText("%d/100", state.meanDistraction.load()));
    if (d > state.maxDistraction) {
        state.maxDistraction = d;
    }
    ui.postSetText(IDC_DISTRACTION_MAX, formatText("%d", state.maxDistraction.load()));
    ui.postSetText(IDC_SINKING_MEAN, formatText("%d/100", state.meanSinking.load()));
    if (s > state.maxSinking) {
        state.maxSinking = s;
    }
    ui.postSetText(IDC_SINKING_MAX, formatText("%d", state.maxSinking.load()));
}

// Counts consecutive seconds at or above a limit and keeps the longest such stretch. For limit 60,
// levels 60, 65, 40, 70 move the run through 1, 2, 0, 1 and leave the longest at 2.
void updateRun(std::atomic<std::int32_t>& run, std::atomic<std::int32_t>& longest, bool reached) {
    if (reached) {
        ++run;
        if (run > longest) {
            longest = run.load();
        }
    } else {
        run = 0;
    }
}

// Both level scales, level sums and means, time counters and runs.
void levelScalesAndCounters(ProgramState& state, std::int32_t L, int i) {
    const ScaledLevel scaled = scaleLevel(L);
    setHistory(state.level200History, i, scaled.level200);
    setHistory(state.level100History, i, scaled.level100);
    // Replaces the raw L that analyseSecond stored, so the level left after the second is on the 1
    // to 100 scale.
    state.level = scaled.level100;

    state.level100Sum += scaled.level100;
    state.level200Sum += scaled.level200;
    const std::int32_t seconds = state.sessionSeconds;
    // Whole-number division: a sum of 161 over 2 seconds shows 80. The divisor also counts seconds
    // without usable power, which add nothing to the sum.
    state.meanLevel100 = seconds > 0 ? state.level100Sum / seconds : 0;
    state.meanLevel200 = seconds > 0 ? state.level200Sum / seconds : 0;

    const int v = scaled.level100;
    if (v >= state.threshold) {
        ++state.meditationSeconds;
    }
    if (v >= 90) {
        ++state.above90Seconds;
    }
    updateRun(state.run60, state.maxSolid60, v >= 60);
    updateRun(state.run50, state.mst50, v >= 50);
    updateRun(state.run70, state.mst70, v >= 70);
    updateRun(state.run80, state.mst80, v >= 80);
    updateRun(state.run90, state.mst90, v >= 90);
    updateRun(state.run100, state.mst100, v >= 100);
}

}  // namespace

bool analyseSecond(ProgramState& state, UiRequests& ui, SessionClock& clock) {
    countSecond(state, ui, clock);
    // Read after countSecond, because the thirty-second skip may have set the index back to 1.
    const int i = state.sampleIndex;

    Powers p{};
    for (std::size_t b = 0; b < kBandCount; ++b) {
        // Each power is read once, so a packet arriving during the analysis cannot make the sums
        // and the ratios disagree.
        p[b] = state.bandPower[b];
    }
    const float six = p[idx(Band::Theta)] + p[idx(Band::Delta)] + p[idx(Band::Alpha1)] + p[idx(Band::Alpha2)] +
                      p[idx(Band::Beta1)] + p[idx(Band::Beta2)];
    const float total = six + p[idx(Band::Gamma1)] + p[idx(Band::Gamma2)];
    if (!powersUsable(p, total)) {
        // The totals are cleared so that none remain from the second before. ringIndex stays put,
        // so the next usable second writes the slot this one would have used.
        state.sixBandPower = 0.0F;
        state.totalPower = 0.0F;
        return false;
    }
    state.sixBandPower = six;
    state.totalPower = total;

    // Must come before bandStatistics, which divides its sums by this count.
    state.powerSamples = state.powerSamples + 1.0;
    HistoryBytes bytes{};
    for (const Band band : {Band::Gamma1, Band::Gamma2}) {
        bytes[idx(band)] = bandStatistics(state, ui, band, p[idx(band)], i);
    }
    checkMainsInterference(state, ui, p[idx(Band::Gamma2)]);
    for (const Band band : {Band::Beta1, Band::Beta2, Band::Alpha1, Band::Alpha2, Band::Theta, Band::Delta}) {
        bytes[idx(band)] = bandStatistics(state, ui, band, p[idx(band)], i);
    }

    // Runs after bandStatistics has written this second's slot and before the level is read, so an
    // average in the first seconds takes in no unwritten slots.
    fillRingForFirstSeconds(state.ratioRing, i);
    const std::int32_t L = levelFromRing(state.ratioRing, state.ringIndex & 3, state.averaging1s);
    state.level = L;
    // Moved on only after the level is read, since the one-second mode needs the slot just
    // written. The order of slots is 0, 1, 2, 3, 0.
    state.ringIndex = (state.ringIndex + 1) % 4;

    // Takes L itself, not the scaled level: both formulas fade out at 140, beyond what the 100
    // scale can show.
    distractionAndSinking(state, ui, p, bytes, L, i);
    levelScalesAndCounters(state, L, i);
    postStatisticsTexts(state, ui, i);
    return true;
}

}  // namespace stillpoint
