// Synthetic raw EEG for the band-power tests and benchmark (512 samples per second).
#pragma once

#include <cmath>
#include <cstdint>
#include <numbers>
#include <random>
#include <vector>

namespace qmx::analysis_test::signals {

using Samples = std::vector<std::int16_t>;

inline std::int16_t toSample(double v) {
    return static_cast<std::int16_t>(std::lround(std::fmax(-32768.0, std::fmin(32767.0, v))));
}

inline Samples sine(std::size_t count, double hz, double amplitude, double offset = 0.0, std::size_t from = 0) {
    Samples s(count);
    for (std::size_t n = 0; n < count; ++n) {
        s[n] = toSample(offset + amplitude * std::sin(2.0 * std::numbers::pi * hz * double(from + n) / 512.0));
    }
    return s;
}

inline Samples noise(std::size_t count, double amplitude, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> u(-amplitude, amplitude);
    Samples s(count);
    for (auto& v : s) {
        v = toSample(u(rng));
    }
    return s;
}

// Something like a forehead recording: a DC offset, drifting low-frequency noise, an alpha rhythm,
// beta and some line hum, with a few large excursions that the clipping removes.
inline Samples eegLike(std::size_t count, unsigned seed) {
    std::mt19937 rng(seed);
    std::normal_distribution<double> g(0.0, 1.0);
    Samples s(count);
    double drift = 0.0, brown = 0.0;
    for (std::size_t n = 0; n < count; ++n) {
        const double t = double(n) / 512.0;
        drift = 0.995 * drift + 2.0 * g(rng);
        brown = 0.9 * brown + 6.0 * g(rng);
        double v = 350.0 + drift + brown + 25.0 * std::sin(2.0 * std::numbers::pi * 10.3 * t) +
                   8.0 * std::sin(2.0 * std::numbers::pi * 21.0 * t + 1.0) +
                   3.0 * std::sin(2.0 * std::numbers::pi * 50.0 * t) + 10.0 * g(rng);
        if (n % 700 == 350) {
            v += 400.0;
        }
        s[n] = toSample(v);
    }
    return s;
}

inline Samples concat(std::initializer_list<Samples> parts) {
    Samples all;
    for (const auto& p : parts) {
        all.insert(all.end(), p.begin(), p.end());
    }
    return all;
}

}  // namespace qmx::analysis_test::signals
