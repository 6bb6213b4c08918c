/*
 * Turns band ratios, history bytes and powers into the level, distraction and sinking of one
 * second. The ring is first padded in the opening seconds, then levelFromRing gives L. Distraction
 * and sinking both shrink as L nears 140, and scaleLevel maps L to the two displayed scales.
 * Nothing is kept between calls except what the caller holds in the ring.
 */
#include "level.h"

#include <algorithm>
#include <cmath>

#include "numeric_conversions.h"

namespace stillpoint {

namespace {
constexpr int kDelta = static_cast<int>(Band::Delta);
constexpr int kTheta = static_cast<int>(Band::Theta);
constexpr int kAlpha1 = static_cast<int>(Band::Alpha1);
constexpr int kAlpha2 = static_cast<int>(Band::Alpha2);
constexpr int kBeta1 = static_cast<int>(Band::Beta1);
constexpr int kBeta2 = static_cast<int>(Band::Beta2);
}  // namespace

double levelFormula(float alpha1, float alpha2, float beta1, float beta2, float theta, float delta) {
    const float betas = beta2 + beta1;
    const double denominator = static_cast<double>(betas) + 0.4 * theta + 0.08 * delta;
    const double numerator = 75.0 * (0.8 * alpha2 + alpha1);
    // Written as a negated comparison so that a NaN denominator also ends here instead of reaching
    // the division.
    if (!(denominator > 0.0)) {
        return numerator > 0.0 ? kLevelFormulaCeiling : 0.0;
    }
    const double q = numerator / denominator;
    return std::isnan(q) ? 0.0 : q;
}

double levelFormulaOfSlot(const RatioRing& ring, int slot) {
    return levelFormula(ring[kAlpha1][slot], ring[kAlpha2][slot], ring[kBeta1][slot], ring[kBeta2][slot],
                        ring[kTheta][slot], ring[kDelta][slot]);
}

void fillRingForFirstSeconds(RatioRing& ring, std::int64_t sampleIndex) {
    for (auto& slots : ring) {
        if (sampleIndex == 1) {
            slots[1] = slots[2] = slots[3] = slots[0];
        } else if (sampleIndex == 2) {
            // Slot 2 still holds the copy of slot 0, so the ring reads 0, 1, 0, 1 and both seconds
            // weigh the same.
            slots[3] = slots[1];
        } else if (sampleIndex == 3) {
            slots[3] = slots[2];
        }
    }
}

std::int32_t levelFromRing(const RatioRing& ring, int ringIndex, bool averaging1s) {
    if (averaging1s) {
        return truncateToInt(levelFormulaOfSlot(ring, ringIndex & 3) - 10.0);
    }
    std::int32_t a = truncateToInt(levelFormulaOfSlot(ring, 0) - 10.0);
    for (int slot = 1; slot < 4; ++slot) {
        // Each slot takes off its own 10, so the quotient carries that offset once. Four slots of
        // 100.6 run 90, 180, 270, 360 and give 90. One slot at the ceiling followed by three empty
        // ones runs 990, 980, 970, 960 and gives 240, still the top of both scales.
        a = truncateToInt(a + levelFormulaOfSlot(ring, slot) - 10.0);
    }
    return a / 4;
}

std::int32_t distractionValue(float alpha1Power, float beta1Power, float beta2Power, int alpha1Byte, std::int32_t L) {
    if (L >= 140 || alpha1Byte > 65) {
        return 0;
    }
    const float betas = beta2Power + beta1Power;
    std::int64_t d;
    if (alpha1Power == 0.0F) {
        // Even at L = 139 the factor of 1 leaves 15000 / 100 = 150, which clamps to 100.
        d = betas > 0.0F ? 100 * 150 : 0;  // unbounded ratio: the clamp below gives 100
    } else {
        d = truncateToInt(100.0F * betas / alpha1Power);
    }
    // With betas 150, Alpha1 200 and L = 80, d is 75 and becomes 75 * 60 / 100 = 45. The product
    // is 64-bit because d may be saturated.
    d = (d * (140 - static_cast<std::int64_t>(L))) / 100;
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(d, 0, 100));
}

std::int32_t sinkingValue(int alpha1Byte, int alpha2Byte, int gamma1Byte, float gamma1Power, int gamma2Byte,
                          float gamma2Power, std::int32_t L) {
    std::int64_t s = 0;
    if (!(L >= 140 || alpha1Byte >= 65 || alpha2Byte >= 45)) {
        // An Alpha2 byte of 25 gives 20 / 0.26, cut to 76; L = 90 then makes it 38.
        s = truncateToInt((45 - alpha2Byte) / 0.26);
        s = (s * (140 - static_cast<std::int64_t>(L))) / 100;
    }
    const auto damp = [&s](int gammaByte, float gammaPower) {
        if (gammaByte >= 10 && gammaPower < 70000.0F) {
            // The divisor grows from 1.04 at byte 10 to 1.4 at byte 19 and above. Byte 14 gives
            // 1.2, turning 38 into 31.
            const double divisor = std::min(gammaByte - 9, 10) / 25.0 + 1.0;
            s = truncateToInt(static_cast<double>(s) / divisor);
        }
    };
    damp(gamma1Byte, gamma1Power);
    damp(gamma2Byte, gamma2Power);
    if (s > 100) {
        s = 100;
    }
    if (s < 0) {
        s = 0;
    }
    return static_cast<std::int32_t>(s);
}

ScaledLevel scaleLevel(std::int32_t L) {
    // Widened before subtracting, so an L near the int32 minimum cannot overflow. L = 150 gives
    // 130 and 100.
    const auto level200 = static_cast<std::int32_t>(std::clamp<std::int64_t>(std::int64_t{L} - 20, 1, 200));
    return {level200, std::min(level200, 100)};
}

}  // namespace stillpoint
