/*
 * Turns the statistics of a session into two texts, a verdict and an advice. assessSession picks
 * both from the session's length and its mean level; for the advice it hands over to
 * shamathaEstimate when the mean level is at least 80 and to distractionAdvice when it is lower.
 * These functions only read the state record, and postSessionAssessment sends their result to the
 * window. The tests run in a deliberate order, where a later one may replace an earlier choice, so
 * moving one can change the text a session gets.
 */
#include "assessment.h"

#include "control_ids.h"

namespace stillpoint {

namespace {

// Texts as the advice line shows them: each doubled ampersand of the advice texts shows as one.
constexpr char kGood[] = "Good meditation.";
constexpr char kGoodGamma[] = "You are seems to be many years good meditator.";
constexpr char kExcellent[] = "Excellent meditation.";
constexpr char kExcellentGamma[] = "You are seems to be many years excellent meditator.";
constexpr char kTooShort[] =
    "Insufficient session duration to assess the quality of meditation. Meditate for at least 2 minutes or longer.";
constexpr char kShamathaOver3Months[] =
    "The duration of continuous practice of correct shamatha is approximately longer than 3 months.";
constexpr char kShamatha3Months[] =
    "The duration of continuous practice of correct shamatha is approximately 3 months.";
constexpr char kShamatha2Months[] =
    "The duration of continuous practice of correct shamatha is approximately 2 months.";
constexpr char kShamatha1Month[] = "The duration of continuous practice of correct shamatha is approximately 1 month.";
constexpr char kShamathaLess[] =
    "The duration of CONTINUOUS practice of CORRECT shamatha is approximately less than one month.";
constexpr char kDistractionsAndSinking[] =
    "Pay attention to the distractions & 'sinking' of the mind -- more control is needed (smriti/sati and "
    "samprajnata). Yoga is 'the curbing' ('nirodha') 'disturbances' ('vritti') on 'the mirror of the mind' "
    "('chitta').";
constexpr char kMoreDistractions[] =
    "Pay more attention to the distractions of the mind -- more stable control is needed (smriti/sati and "
    "samprajnata). Keep your mind without any thoughts on any one point or image.";
constexpr char kMoreSinking[] =
    "Pay more attention to the 'sinking' of the mind -- more collectedness (not rough concentration) of mind is "
    "required (smriti/sati and samprajnata).";

std::string shamathaEstimate(const ProgramState& state) {
    // The float mean is widened and compared with the decimal constants: a mean shown as 0.64 can
    // be stored just below 0.64. A NaN fails every comparison and reaches the last row.
    const double y = static_cast<double>(state.bandMeanRatio[idx(Band::Alpha1)].load());
    const int d = state.meanDistraction;
    const int s = state.meanSinking;
    // Tested before the level check below, so a ratio of 0.65 with distraction 2 and sinking 3
    // earns this text even when meanLevel100 is 70.
    if (y >= 0.64 && d < 3 && s < 4) {
        return kShamathaOver3Months;
    }
    // No estimate is given below this level, and the advice stays empty.
    if (state.meanLevel100 < 80) {
        return {};
    }
    // The ratio bands do not overlap and each has its own limits. A ratio of 0.62 with distraction
    // 7 fails here, is too high for the rows below and ends at the last text, not at the 2 months
    // one.
    if (y >= 0.61 && y < 0.64 && d < 6 && s < 8) {
        return kShamatha3Months;
    }
    if (y >= 0.56 && y < 0.61 && d < 10 && s < 12) {
        return kShamatha2Months;
    }
    if (y >= 0.51 && y < 0.56 && d < 12 && s < 16) {
        return kShamatha1Month;
    }
    return kShamathaLess;
}

std::string distractionAdvice(const ProgramState& state) {
    const int d = state.meanDistraction;
    const int s = state.meanSinking;
    std::string advice = kDistractionsAndSinking;
    // A tie selects neither special text: 30 and 30 keep the general one, while distraction 30
    // with sinking 25 changes it here.
    if (d > 20 && d > s) {
        advice = kMoreDistractions;
    }
    if (s > 20 && s > d) {
        advice = kMoreSinking;
    }
    // Two high values take back the choice made above: 45 and 42 first select the distractions
    // text, then return to the general one.
    if (d > 40 && s > 40) {
        advice = kDistractionsAndSinking;
    }
    return advice;
}

}  // namespace

SessionAssessment assessSession(const ProgramState& state) {
    SessionAssessment result;
    const int seconds = state.sessionSeconds;
    const int mean200 = state.meanLevel200;
    // One strong gamma band is enough. It changes the wording of a verdict, not whether one is
    // given.
    const bool strongGamma =
        state.bandMeanPower[idx(Band::Gamma1)] >= 4000 || state.bandMeanPower[idx(Band::Gamma2)] >= 3000;
    if (seconds >= 120 && mean200 >= 80) {
        result.status = strongGamma ? kGoodGamma : kGood;
    }
    // Replaces the verdict above: 400 seconds at a mean of 110 pass both tests, 200 seconds at 110
    // only the first.
    if (seconds >= 300 && mean200 >= 100) {
        result.status = strongGamma ? kExcellentGamma : kExcellent;
    }

    // Length is judged before level, so 90 seconds at a mean of 150 still get this text and no
    // verdict.
    if (seconds < 120) {
        result.advice = kTooShort;
    } else if (mean200 >= 80) {
        result.advice = shamathaEstimate(state);
    } else {
        result.advice = distractionAdvice(state);
    }
    return result;
}

void postSessionAssessment(const ProgramState& state, UiRequests& ui) {
    const SessionAssessment result = assessSession(state);
    // Both texts are posted even when empty.
    ui.postSetText(IDC_STATUS, result.status);
    ui.postSetText(IDC_ADVICE, result.advice);
}

}  // namespace stillpoint
