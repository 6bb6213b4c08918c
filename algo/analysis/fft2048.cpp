#include "analysis/fft2048.h"

#include <cmath>
#include <cstring>
#include <numbers>

namespace qmx::analysis {
namespace {

// Four floats processed together; the compiler maps this onto the target's vector registers.
using Vec = float __attribute__((vector_size(16)));
constexpr int kLanes = 4;

inline Vec load(const float* p) noexcept {
    Vec v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

inline void store(float* p, Vec v) noexcept {
    std::memcpy(p, &v, sizeof v);
}

// One decimation-in-frequency stage of half-size n: a' = a + b, b' = (a - b) * w.
void frequencyStage(float* re, float* im, int n, const float* wr, const float* wi) noexcept {
    if (n >= kLanes) {
        for (int k = 0; k < kFftSize; k += 2 * n) {
            for (int j = 0; j < n; j += kLanes) {
                float* ar = re + k + j;
                float* ai = im + k + j;
                float* br = ar + n;
                float* bi = ai + n;
                const Vec xr = load(ar), xi = load(ai), yr = load(br), yi = load(bi);
                const Vec cr = load(wr + j), ci = load(wi + j);
                const Vec dr = xr - yr, di = xi - yi;
                store(ar, xr + yr);
                store(ai, xi + yi);
                store(br, dr * cr - di * ci);
                store(bi, dr * ci + di * cr);
            }
        }
        return;
    }
    for (int k = 0; k < kFftSize; k += 2 * n) {
        for (int j = 0; j < n; ++j) {
            const int a = k + j, b = a + n;
            const float dr = re[a] - re[b], di = im[a] - im[b];
            re[a] += re[b];
            im[a] += im[b];
            re[b] = dr * wr[j] - di * wi[j];
            im[b] = dr * wi[j] + di * wr[j];
        }
    }
}

// One decimation-in-time stage of half-size n: t = b * w, a' = a + t, b' = a - t.
void timeStage(float* re, float* im, int n, const float* wr, const float* wi) noexcept {
    if (n >= kLanes) {
        for (int k = 0; k < kFftSize; k += 2 * n) {
            for (int j = 0; j < n; j += kLanes) {
                float* ar = re + k + j;
                float* ai = im + k + j;
                float* br = ar + n;
                float* bi = ai + n;
                const Vec xr = load(ar), xi = load(ai), yr = load(br), yi = load(bi);
                const Vec cr = load(wr + j), ci = load(wi + j);
                const Vec tr = yr * cr - yi * ci, ti = yr * ci + yi * cr;
                store(ar, xr + tr);
                store(ai, xi + ti);
                store(br, xr - tr);
                store(bi, xi - ti);
            }
        }
        return;
    }
    for (int k = 0; k < kFftSize; k += 2 * n) {
        for (int j = 0; j < n; ++j) {
            const int a = k + j, b = a + n;
            const float tr = re[b] * wr[j] - im[b] * wi[j];
            const float ti = re[b] * wi[j] + im[b] * wr[j];
            re[b] = re[a] - tr;
            im[b] = im[a] - ti;
            re[a] += tr;
            im[a] += ti;
        }
    }
}

}  // namespace

TransformFactors buildExactFactors() noexcept {
    TransformFactors f;
    for (int n = 1; n < kFftSize; n *= 2) {
        for (int j = 0; j < n; ++j) {
            f.re[n - 1 + j] = static_cast<float>(std::cos(std::numbers::pi * j / n));
            f.im[n - 1 + j] = static_cast<float>(-std::sin(std::numbers::pi * j / n));
        }
    }
    return f;
}

const TransformFactors& exactTransformFactors() noexcept {
    static const TransformFactors factors = buildExactFactors();
    return factors;
}

void fftNaturalToBitReversed(float* re, float* im, const TransformFactors& factors) noexcept {
    for (int n = kFftSize / 2; n >= 1; n /= 2) {
        frequencyStage(re, im, n, factors.re.data() + n - 1, factors.im.data() + n - 1);
    }
}

void fftBitReversedToNatural(float* re, float* im, const TransformFactors& factors) noexcept {
    for (int n = 1; n < kFftSize; n *= 2) {
        timeStage(re, im, n, factors.re.data() + n - 1, factors.im.data() + n - 1);
    }
}

}  // namespace qmx::analysis
