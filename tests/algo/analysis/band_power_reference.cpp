/*
 * Turns one window into five band levels in decibels: subtract the mean, zero large deviations,
 * filter, transform each windowed segment, add up the powers, then average the decibels of the
 * bins in each band. Taps, window, factors and scale come from the library's tables. The order of
 * additions and the places where values pass between float and double affect the last digits, so
 * rearranging them changes the reference.
 */
#include "band_power_reference.h"

#include <cmath>
#include <complex>
#include <vector>

#include "analysis/band_power_tables.h"

namespace qmx::analysis_test::reference {
using namespace qmx::analysis;

namespace {

constexpr int kWindow = 2560;

// Radix-2 decimation in time: bit-reversed reordering, then 11 butterfly stages.
void transform(std::vector<float>& re, std::vector<float>& im, const BandPowerTables& t) {
    const int size = kTransformSize;
    // j is i with its bits reversed, counted up from the top bit: for 2048 points, i = 1, 2, 3
    // gives j = 1024, 512, 1536. Swapping only when i < j exchanges each pair once; a second swap
    // would undo it.
    for (int i = 0, j = 0; i < size; ++i) {
        if (i < j) {
            std::swap(re[i], re[j]);
            std::swap(im[i], im[j]);
        }
        int bit = size >> 1;
        while (j & bit) {
            j ^= bit;
            bit >>= 1;
        }
        j |= bit;
    }
    for (int n = 1; n < size; n *= 2) {
        for (int k = 0; k < size; k += 2 * n) {
            for (int j = 0; j < n; ++j) {
                // The stages lie one after another in the table: n = 1 uses entry 0, n = 2 entries
                // 1 to 2, n = 4 entries 3 to 6.
                const float wr = t.factors.re[n - 1 + j], wi = t.factors.im[n - 1 + j];
                const int a = k + j, b = a + n;
                const float tr = wr * re[b] - wi * im[b];
                const float ti = wr * im[b] + wi * re[b];
                re[b] = re[a] - tr;
                im[b] = im[a] - ti;
                re[a] = re[a] + tr;
                im[a] = im[a] + ti;
            }
        }
    }
}

}  // namespace

std::array<float, 5> bandPower(const std::int16_t* x) {
    const BandPowerTables& t = bandPowerTables();

    float sum = 0.0f;
    for (int i = 0; i < kWindow; ++i) {
        sum += static_cast<float>(x[i]);
    }
    const float mean = sum / 2560.0f;

    std::vector<float> d(kWindow);
    for (int i = 0; i < kWindow; ++i) {
        d[i] = static_cast<float>(x[i]) - mean;
        if (std::fabs(d[i]) > 120.0f) {
            d[i] = 0.0f;
        }
    }

    // Full convolution length, 2560 + 601 - 1 = 3160; samples outside the window count as zero.
    std::vector<float> y(kWindow + kFilterTaps - 1);
    for (int i = 0; i < static_cast<int>(y.size()); ++i) {
        float acc = 0.0f;
        for (int j = 0; j < kFilterTaps; ++j) {
            if (i - j >= 0 && i - j < kWindow) {
                acc += t.bandPass[j] * d[i - j];
            }
        }
        y[i] = acc;
    }
    // Skips the filter's delay so that the kept values line up with the input again.
    std::vector<float> f(y.begin() + kFilterDelay, y.begin() + kFilterDelay + kWindow);

    std::vector<float> power(kTransformSize / 2 + 1, 0.0f);
    std::vector<float> re(kTransformSize), im(kTransformSize);
    for (int s = 0; s < kSegmentCount; ++s) {
        for (int n = 0; n < kTransformSize; ++n) {
            re[n] = n < kSegmentLength ? f[kSegmentStep * s + n] * t.segmentWindow[n] : 0.0f;
            im[n] = 0.0f;
        }
        transform(re, im, t);
        for (int k = 0; k <= kTransformSize / 2; ++k) {
            // The root is rounded to float before it is squared again, so the power can differ
            // slightly from the plain sum of squares.
            const float m = static_cast<float>(std::sqrt(static_cast<double>(re[k] * re[k] + im[k] * im[k])));
            power[k] += m * m / t.powerScale;
        }
    }

    std::array<float, 5> bands{};
    for (int b = 0; b < kBandCount; ++b) {
        float total = 0.0f;
        int count = 0;
        for (int k = kBandEdges[b]; k < kBandEdges[b + 1]; ++k) {
            const float z = static_cast<float>(static_cast<double>(power[k]) * 2.0 * std::pow(2.0, -12) / 2000.0 * 1e6);
            // Averages decibels, not powers: bins of 1 and 100 give 10 dB, not the 17 dB of their
            // mean power. A single bin of zero power makes the whole band minus infinity.
            total += 10.0f * static_cast<float>(std::log10(static_cast<double>(z)));
            ++count;
        }
        bands[b] = total / static_cast<float>(count);
    }
    return bands;
}

}  // namespace qmx::analysis_test::reference
