// The arithmetic of one second's meditation level, distraction and sinking. Pure functions; the
// per-second analysis feeds them from ProgramState and stores the results.
//
// Zero divisors (the formulas are undefined there; these are the values we chose):
//  - A ratio ring value whose six-band sum is 0 (only gamma power this second) is 0: the band has
//    no share of a sum that is empty.
//  - The level formula of a slot whose denominator (Beta, Theta and Delta ring values) is 0 gives
//    0 when its numerator (the Alpha ring values) is 0 too, so an empty slot counts as the lowest
//    level; with Alpha present it gives kLevelFormulaCeiling, the top of both scales, which is
//    where the formula goes as Beta, Theta and Delta shrink towards nothing.
//  - Distraction with an Alpha1 power of 0: 100 (after the level factor and the clamp) when any
//    Beta power is present, as the ratio grows without bound; 0 when there is no Beta power either.
// No NaN or infinity is ever converted to an integer: every conversion saturates.
#pragma once

#include <array>
#include <cstdint>

#include "program_state.h"

namespace stillpoint {

// The formula value of a slot whose denominator is 0 while Alpha is present. Any value of 230 or
// more shows the top of both scales in either averaging mode.
inline constexpr double kLevelFormulaCeiling = 1000.0;

using RatioRing = std::array<std::array<float, 4>, kRingBandCount>;

// Q = 75 (0.8 A2 + A1) / (B2 + B1 + 0.4 Th + 0.08 De): B2 + B1 in single precision, the rest in
// double precision.
double levelFormula(float alpha1, float alpha2, float beta1, float beta2, float theta, float delta);

// Q of ring slot k (0-3).
double levelFormulaOfSlot(const RatioRing& ring, int slot);

// Fills the slots that the first three seconds of a session have not written yet, keyed on the
// second's index i: i = 1 copies slot 0 to 1, 2, 3; i = 2 copies slot 1 to 3; i = 3 copies slot 2 to 3.
void fillRingForFirstSeconds(RatioRing& ring, std::int64_t sampleIndex);

// The level formula value L before its offset: slot `ringIndex` alone ("1 s"), or the four slots
// taken in index order and summed with a truncation after each step, divided by 4 ("4 s").
std::int32_t levelFromRing(const RatioRing& ring, int ringIndex, bool averaging1s);

// Distraction 0-100 from the band powers, this second's Alpha1 history byte and L.
std::int32_t distractionValue(float alpha1Power, float beta1Power, float beta2Power, int alpha1Byte, std::int32_t L);

// Sinking 0-100, damped by strong gamma activity.
std::int32_t sinkingValue(int alpha1Byte, int alpha2Byte, int gamma1Byte, float gamma1Power, int gamma2Byte,
                          float gamma2Power, std::int32_t L);

// The level on both scales: L - 20 clamped to 1..200, and that clamped again to 100.
struct ScaledLevel {
    std::int32_t level200;
    std::int32_t level100;
};
ScaledLevel scaleLevel(std::int32_t L);

}  // namespace stillpoint
