// Channel levels of the threshold sound's fades, by fade step (18 down to 1). A fade ends at step 0
// with full volume (fade in) or silence (fade out).
#pragma once

#include <array>
#include <cstdint>

namespace stillpoint {

inline constexpr int kFadeSteps = 18;

// Index = fade step; entry 0 is the level at the end of the fade.
inline constexpr std::array<std::uint16_t, kFadeSteps + 1> kFadeInLevels = {
    0xFFFF, 0xE000, 0xD000, 0xC000, 0xB000, 0xA000, 0x9000, 0x8000, 0x7000, 0x6000,
    0x5000, 0x4000, 0x3A00, 0x3000, 0x2A00, 0x2000, 0x1A00, 0x1000, 0x0A00};

inline constexpr std::array<std::uint16_t, kFadeSteps + 1> kFadeOutLevels = {
    0x0000, 0x0A00, 0x1000, 0x1A00, 0x2000, 0x2A00, 0x3000, 0x3A00, 0x4000, 0x5000,
    0x6000, 0x7000, 0x8000, 0x9000, 0xA000, 0xB000, 0xC000, 0xD000, 0xE000};

}  // namespace stillpoint
