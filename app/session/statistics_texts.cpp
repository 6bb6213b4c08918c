/*
 * Formats the session's figures and posts them to the window's text controls. levelScale picks
 * between the 0-100 and 0-200 figures. postLevelMeanMaxTexts also raises the stored maxima before
 * it posts them; the other functions only read the state, so posting again after a chart drawing
 * changes no figure.
 */
#include "statistics_texts.h"

#include <cstdarg>
#include <cstdio>

#include "control_ids.h"
#include "seconds_to_text.h"

namespace stillpoint {

BandControls bandControls(Band band) {
    switch (band) {
        case Band::Delta: return {IDC_DELTA_RATIO, IDC_DELTA_POWER, IDC_DELTA_MAX};
        case Band::Theta: return {IDC_THETA_RATIO, IDC_THETA_POWER, IDC_THETA_MAX};
        case Band::Alpha1: return {IDC_ALPHA1_RATIO, IDC_ALPHA1_POWER, IDC_ALPHA1_MAX};
        case Band::Alpha2: return {IDC_ALPHA2_RATIO, IDC_ALPHA2_POWER, IDC_ALPHA2_MAX};
        case Band::Beta1: return {IDC_BETA1_RATIO, IDC_BETA1_POWER, IDC_BETA1_MAX};
        case Band::Beta2: return {IDC_BETA2_RATIO, IDC_BETA2_POWER, IDC_BETA2_MAX};
        case Band::Gamma1: return {IDC_GAMMA1_RATIO, IDC_GAMMA1_POWER, IDC_GAMMA1_MAX};
        case Band::Gamma2: return {IDC_GAMMA2_RATIO, IDC_GAMMA2_POWER, IDC_GAMMA2_MAX};
    }
    // Reached for a value that matches no case above.
    return {0, 0, 0};
}

std::string formatText(const char* format, ...) {
    char text[128];
    va_list args;
    va_start(args, format);
    // Longer results are cut to 127 characters and still terminated. The arguments must match the
    // format, which is why callers pass an atomic's load() and not the atomic itself.
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    return text;
}

namespace {

void postMeanAndMax(const ProgramState& state, UiRequests& ui) {
    if (state.levelScale == 2) {
        ui.postSetText(IDC_LEVEL_MEAN, formatText("%d/100", state.meanLevel100.load()));
        ui.postSetText(IDC_LEVEL_MAX, formatText("%d", state.maxLevel100.load()));
    } else {
        ui.postSetText(IDC_LEVEL_MEAN, formatText("%d/200", state.meanLevel200.load()));
        ui.postSetText(IDC_LEVEL_MAX, formatText("%d", state.maxLevel200.load()));
    }
}

void postAverage(const ProgramState& state, UiRequests& ui) {
    // A mean of 0 posts nothing, so the control keeps its previous text. The 0-100 mean is tested
    // on either scale.
    if (state.meanLevel100 != 0) {
        const int mean = state.levelScale == 2 ? state.meanLevel100.load() : state.meanLevel200.load();
        ui.postSetText(IDC_AVERAGE, formatText("%3d", mean));
    }
}

}  // namespace

void postStatisticsTexts(const ProgramState& state, UiRequests& ui, int i) {
    // While the library is not initialised the level text stays as it was, but the times below are
    // still posted.
    if (state.algoInited) {
        const std::string level = state.levelScale == 1 ? formatText("%3d/200", historyAt(state.level200History, i))
                                                        : formatText("%3d/100", historyAt(state.level100History, i));
        ui.postSetText(IDC_LEVEL, level);
    }
    postAverage(state, ui);
    ui.postSetText(IDC_MEDITATION_TIME, secondsToText(state.meditationSeconds));
    ui.postSetText(IDC_ABOVE90_TIME, secondsToText(state.above90Seconds));
    ui.postSetText(IDC_MAX_SOLID60, secondsToText(state.maxSolid60));
    ui.postSetText(IDC_MST50, secondsToText(state.mst50));
    ui.postSetText(IDC_MST70, secondsToText(state.mst70));
    ui.postSetText(IDC_MST80, secondsToText(state.mst80));
    ui.postSetText(IDC_MST90, secondsToText(state.mst90));
    ui.postSetText(IDC_MST100, secondsToText(state.mst100));
}

void postLevelMeanMaxTexts(ProgramState& state, UiRequests& ui, int i) {
    const int level100 = historyAt(state.level100History, i);
    // A second with level 0, or a session with no counted second yet, leaves the maxima and their
    // texts alone.
    if (level100 == 0 || state.sessionSeconds == 0) {
        return;
    }
    const int level200 = historyAt(state.level200History, i);
    // Both maxima are kept whichever scale is shown, so a change of levelScale finds its own
    // maximum ready.
    if (level100 > state.maxLevel100) {
        state.maxLevel100 = level100;
    }
    if (level200 > state.maxLevel200) {
        state.maxLevel200 = level200;
    }
    postMeanAndMax(state, ui);
}

void repostLevelTextsAfterChart(const ProgramState& state, UiRequests& ui) {
    postMeanAndMax(state, ui);
    postAverage(state, ui);
}

}  // namespace stillpoint
