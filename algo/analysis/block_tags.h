// Tags carried by raw-sample blocks on their way to the analyses.
//
// A block's tag is the poor-signal value that followed it, 0 for recorded data, or kReplayTag for a
// block re-fed after the contact came back. Tag 0 (perfect contact, or recorded data) marks a clean block.
#pragma once

#include <cstdint>

namespace qmx::analysis {

inline constexpr std::int32_t kCleanTag = 0;
inline constexpr std::int32_t kReplayTag = 1234;

// A poor-signal value counts as poor at 25 and from 29 upwards, except 53; everything else
// (negative values included) is acceptable.
constexpr bool isPoorSignal(std::int32_t value) noexcept { return value == 25 || (value >= 29 && value != 53); }

}  // namespace qmx::analysis
