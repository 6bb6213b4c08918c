// Conversions from floating point to integers that never meet undefined behaviour: a NaN gives the
// caller's fallback and values outside the int32 range saturate. Finite values inside the range
// convert exactly as a C++ cast would (truncation toward zero) or round half away from zero.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

namespace stillpoint {

// Conversion toward zero, like static_cast<int32_t>, for every finite value in range.
inline std::int32_t truncateToInt(double value, std::int32_t ifNaN = 0) {
    if (std::isnan(value)) {
        return ifNaN;
    }
    if (value >= 2147483647.0) {
        return std::numeric_limits<std::int32_t>::max();
    }
    if (value <= -2147483648.0) {
        return std::numeric_limits<std::int32_t>::min();
    }
    return static_cast<std::int32_t>(value);
}

// Rounding half away from zero.
inline std::int32_t roundToInt(double value, std::int32_t ifNaN = 0) {
    if (std::isnan(value)) {
        return ifNaN;
    }
    return truncateToInt(std::round(value), ifNaN);
}

}  // namespace stillpoint
