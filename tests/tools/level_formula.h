#pragma once
// The meditation program's per-second computation from band powers (level, distraction, sinking), written
// out independently of the simulator so that tests can check what a scenario makes the program show.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

#include "second_values.h"

namespace headsetsim::tools_test {

struct ProgramSecond {
    int formula = 0;                        // L: the quotient less 10, truncated
    int level100 = 0;                       // the shown level, 0-100 scale
    int distraction = 0;                    // 0-100
    int sinking = 0;                        // 0-100
    std::array<int, kBandCount> history{};  // round(100 * sqrt(P / total)) per band
};

// Four-slot ring of the six band ratios; with `averaging4s` the level is the mean of the four slots.
class LevelFormula {
public:
    explicit LevelFormula(bool averaging4s = false) : averaging4s_(averaging4s) {}

    ProgramSecond next(const BandPowers& p) {
        ProgramSecond out;
        float six = 0;
        for (int b : {1, 0, 2, 3, 4, 5}) six += static_cast<float>(p[b]);  // Theta + Delta + Alpha1 + ...
        const float total = six + static_cast<float>(p[6]) + static_cast<float>(p[7]);
        for (int b = 0; b < kBandCount; ++b) {
            if (b < 6) ring_[ring_index_][b] = std::sqrt(static_cast<float>(p[b]) / six);
            out.history[b] = static_cast<int>(std::round(100.0 * std::sqrt(static_cast<float>(p[b]) / total)));
        }
        ++seconds_;
        if (seconds_ == 1) ring_[1] = ring_[2] = ring_[3] = ring_[0];
        if (seconds_ == 2) ring_[3] = ring_[1];
        if (seconds_ == 3) ring_[3] = ring_[2];
        int level;
        if (!averaging4s_) {
            level = static_cast<int>(quotient(ring_index_) - 10);
        } else {
            int a = 0;
            for (int k = 0; k < 4; ++k) a = static_cast<int>(a + quotient(k) - 10);
            level = a / 4;
        }
        ring_index_ = (ring_index_ + 1) % 4;
        out.formula = level;

        const double alpha1 = p[2], beta = static_cast<float>(p[5]) + static_cast<float>(p[4]);
        int d = 0;
        if (level < 140 && out.history[2] <= 65) {
            d = static_cast<int>(100.0f * static_cast<float>(beta) / static_cast<float>(alpha1));
            d = std::clamp(d * (140 - level) / 100, 0, 100);
        }
        int s = 0;
        if (level < 140 && out.history[2] < 65 && out.history[3] < 45) {
            s = static_cast<int>((45 - out.history[3]) / 0.26);
            s = s * (140 - level) / 100;
            for (int g : {6, 7})
                if (out.history[g] >= 10 && p[g] < 70000)
                    s = static_cast<int>(s / (std::min(out.history[g] - 9, 10) / 25.0 + 1));
            s = std::clamp(s, 0, 100);
        }
        out.distraction = d;
        out.sinking = s;
        const int level200 = std::clamp(level - 20, 1, 200);
        out.level100 = std::min(level200, 100);
        return out;
    }

private:
    double quotient(int k) const {
        const auto& r = ring_[k];  // Delta, Theta, Alpha1, Alpha2, Beta1, Beta2
        const float betas = r[5] + r[4];
        return 75.0 * (0.8 * r[3] + r[2]) / (betas + 0.4 * r[1] + 0.08 * r[0]);
    }

    bool averaging4s_;
    int seconds_ = 0;
    int ring_index_ = 0;
    std::array<std::array<float, 6>, 4> ring_{};
};

}  // namespace headsetsim::tools_test
