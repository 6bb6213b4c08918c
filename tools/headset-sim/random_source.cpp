/*
 * Makes normal values two at a time from two uniform draws; the second is kept in spare_, so every
 * other call draws nothing.
 */
#include "random_source.h"

#include <cmath>
#include <numbers>

namespace headsetsim {

double RandomSource::normal() {
    if (hasSpare_) {
        hasSpare_ = false;
        return spare_;
    }
    const double u1 = 1.0 - uniform();  // (0, 1], so the logarithm is finite
    const double u2 = uniform();
    const double radius = std::sqrt(-2.0 * std::log(u1));
    spare_ = radius * std::sin(2.0 * std::numbers::pi * u2);
    hasSpare_ = true;
    return radius * std::cos(2.0 * std::numbers::pi * u2);
}

}  // namespace headsetsim
