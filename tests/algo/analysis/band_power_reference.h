// The band-power analysis written out step by step in single precision, the way it is defined:
// direct 601-tap convolution, one 2048-point radix-2 transform per segment with the rounded factor
// table. The library's fast analysis is checked against it; the benchmark times it as the baseline.
#pragma once

#include <array>
#include <cstdint>

namespace qmx::analysis_test::reference {

std::array<float, 5> bandPower(const std::int16_t* window);  // 2560 samples

}  // namespace qmx::analysis_test::reference
