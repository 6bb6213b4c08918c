#pragma once
// Seeded random numbers whose sequence depends only on the seed, not on the standard library's
// distributions, so that a seed gives the same session on every build.

#include <cstdint>
#include <random>

namespace headsetsim {

class RandomSource {
public:
    explicit RandomSource(std::uint64_t seed) : engine_(seed) {}

    // Uniform in [0, 1).
    double uniform() { return static_cast<double>(engine_() >> 11) * 0x1.0p-53; }
    double uniform(double low, double high) { return low + (high - low) * uniform(); }
    // True with probability p.
    bool chance(double p) { return uniform() < p; }
    // Standard normal (Box-Muller).
    double normal();

private:
    std::mt19937_64 engine_;
    double spare_ = 0.0;
    bool hasSpare_ = false;
};

}  // namespace headsetsim
