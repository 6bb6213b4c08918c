#pragma once
// Band-power profiles, built as amplitudes (square roots of powers).
//
// The meditation program turns the eight powers into its level through amplitude ratios only:
//   Q = 75 * (0.8 * a(Alpha2) + a(Alpha1)) / (a(Beta2) + a(Beta1) + 0.4 * a(Theta) + 0.08 * a(Delta))
// and shows about Q - 30 on its 0-100 scale (Q - 10 truncated, less 20, kept within 1..100). A scenario
// that wants a certain level fixes the other bands and places the alpha amplitudes to match.

#include <array>

#include "random_source.h"
#include "second_values.h"

namespace headsetsim {

using BandAmplitudes = std::array<double, kBandCount>;

inline double& at(BandAmplitudes& a, Band b) { return a[index(b)]; }
inline double at(const BandAmplitudes& a, Band b) { return a[index(b)]; }

// The shown level (0-100 scale, before rounding and clamping) that the program derives from `a`.
double shownLevelOf(const BandAmplitudes& a);

// Sets the two alpha amplitudes so that shownLevelOf(a) equals `shownLevel`, with
// a(Alpha2) = alpha2PerAlpha1 * a(Alpha1). The other bands are left as they are.
void placeAlpha(BandAmplitudes& a, double shownLevel, double alpha2PerAlpha1);

// Weighted mix of two profiles: weight 0 gives `from`, 1 gives `to`.
BandAmplitudes blend(const BandAmplitudes& from, const BandAmplitudes& to, double weight);

// Powers from amplitudes, each multiplied by its own log-normal factor exp(spread * N(0,1)) for the
// wobble of a real second, rounded and kept within 0..0x7FFFFF.
BandPowers powersFrom(const BandAmplitudes& a, RandomSource& random, double spread);

}  // namespace headsetsim
