#pragma once
// What the headset reports once a second: contact quality, its own two scores and eight band powers.

#include <array>
#include <cstdint>
#include <string_view>

namespace headsetsim {

enum class Band : int { Delta, Theta, Alpha1, Alpha2, Beta1, Beta2, Gamma1, Gamma2 };
inline constexpr int kBandCount = 8;
inline constexpr std::array<std::string_view, kBandCount> kBandNames = {"delta", "theta", "alpha1", "alpha2",
                                                                        "beta1", "beta2", "gamma1", "gamma2"};

inline constexpr int index(Band b) { return static_cast<int>(b); }

// Band powers travel as three bytes each. Values from 0 to 0xFFFFFF are sent as they are; negative values
// (down to -0x800000) are sent as 24-bit two's complement, which is how a receiver that reads the field as
// signed sees them again. Values of 0x800000 and above arrive at such a receiver as negative numbers.
inline constexpr std::int32_t kBandPowerMin = -0x800000;
inline constexpr std::int32_t kBandPowerMax = 0xFFFFFF;
// The largest power that a signed reader gets back unchanged; generated scenarios stay below it.
inline constexpr std::int32_t kBandPowerSignedMax = 0x7FFFFF;

using BandPowers = std::array<std::int32_t, kBandCount>;

struct SecondValues {
    std::uint8_t poorSignal = 0;  // 0 = perfect contact, 200 = sensor off the head
    std::uint8_t attention = 0;
    std::uint8_t meditation = 0;
    BandPowers bandPower{};  // Delta, Theta, Alpha1, Alpha2, Beta1, Beta2, Gamma1, Gamma2

    friend bool operator==(const SecondValues&, const SecondValues&) = default;
};

}  // namespace headsetsim
