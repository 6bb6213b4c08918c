/*
 * Converts between a wanted meditation level and the alpha amplitudes that produce it, then turns
 * amplitudes into noisy integer powers. The forward and inverse formulas share restTerm and
 * kShownOffset, so a change to one must be matched in the other.
 */
#include "band_profile.h"

#include <algorithm>
#include <cmath>

namespace headsetsim {
namespace {

// The program adds 10 and 20 as offsets on its way from the quotient to the shown level.
constexpr double kShownOffset = 30.0;

double alphaTerm(const BandAmplitudes& a) { return 0.8 * at(a, Band::Alpha2) + at(a, Band::Alpha1); }

double restTerm(const BandAmplitudes& a) {
    return at(a, Band::Beta2) + at(a, Band::Beta1) + 0.4 * at(a, Band::Theta) + 0.08 * at(a, Band::Delta);
}

}  // namespace

double shownLevelOf(const BandAmplitudes& a) { return 75.0 * alphaTerm(a) / restTerm(a) - kShownOffset; }

void placeAlpha(BandAmplitudes& a, double shownLevel, double alpha2PerAlpha1) {
    const double quotient = shownLevel + kShownOffset;
    // With a rest term of 18, level 45 and ratio 1, the quotient is 75 and alpha1 is 75 * 18 / (75
    // * 1.8) = 10. A level below -30 would need a negative amplitude, so both alphas become 0.
    const double alpha1 = std::max(0.0, quotient * restTerm(a) / (75.0 * (1.0 + 0.8 * alpha2PerAlpha1)));
    at(a, Band::Alpha1) = alpha1;
    at(a, Band::Alpha2) = alpha1 * alpha2PerAlpha1;
}

BandAmplitudes blend(const BandAmplitudes& from, const BandAmplitudes& to, double weight) {
    BandAmplitudes mixed{};
    for (int b = 0; b < kBandCount; ++b) mixed[b] = from[b] + (to[b] - from[b]) * weight;
    return mixed;
}

BandPowers powersFrom(const BandAmplitudes& a, RandomSource& random, double spread) {
    BandPowers powers{};
    for (int b = 0; b < kBandCount; ++b) {
        const double power = a[b] * a[b] * std::exp(spread * random.normal());
        // The clamp comes before the cast because converting an out-of-range double to an integer
        // is undefined.
        powers[b] = static_cast<std::int32_t>(std::clamp(std::round(power), 0.0, double{kBandPowerSignedMax}));
    }
    return powers;
}

}  // namespace headsetsim
