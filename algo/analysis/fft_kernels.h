// The butterfly stages of the 2048-point transforms, written once for vectors of Lanes floats.
//
// Included by one source file per instruction set, each compiled for its own processor features
// (fft2048.cpp: 4 lanes, the baseline of the target; fft2048_avx2.cpp: 8 lanes). Everything here has
// internal linkage, so the copies compiled for different instruction sets never meet at link time.
//
// Every stage is vectorised: a stage of half-size n >= Lanes pairs whole vectors; the stages with
// n < Lanes pair lanes of one vector, and run together in one pass over the data. Each butterfly does
// the same single-precision operations in the same order whatever the lane count
// (t = b * w, a' = a + t, b' = a - t; or a' = a + b, b' = (a - b) * w; the stage of half-size 1
// without its products by the factor 1), so every lane count gives bit-identical results. (No
// contraction into fused multiply-adds: the files are compiled without.)
#pragma once

#include <cstring>
#include <utility>

#include "analysis/fft2048.h"

namespace qmx::analysis {
namespace {

template <int Lanes>
struct VectorOf;
template <>
struct VectorOf<4> {
    typedef float Type __attribute__((vector_size(16)));
};
template <>
struct VectorOf<8> {
    typedef float Type __attribute__((vector_size(32)));
};

template <int Lanes>
struct FftStages {
    using Vec = typename VectorOf<Lanes>::Type;

    static inline Vec load(const float* p) noexcept {
        Vec v;
        std::memcpy(&v, p, sizeof v);
        return v;
    }

    static inline void store(float* p, Vec v) noexcept { std::memcpy(p, &v, sizeof v); }

    // Lane i of a vector, in a stage of half-size n < Lanes: its butterfly's upper element is lane
    // upper(n, i), its lower element lane upper(n, i) + n, and its factor is entry i mod n.
    static constexpr int upper(int n, int i) { return i % (2 * n) < n ? i : i - n; }
    static constexpr bool isUpper(int n, int i) { return i % (2 * n) < n; }

    template <int N, std::size_t... I>
    static inline Vec uppers(Vec v, std::index_sequence<I...>) noexcept {
        return __builtin_shufflevector(v, v, upper(N, static_cast<int>(I))...);
    }
    template <int N, std::size_t... I>
    static inline Vec lowers(Vec v, std::index_sequence<I...>) noexcept {
        return __builtin_shufflevector(v, v, (upper(N, static_cast<int>(I)) + N)...);
    }
    // Lane i from `upperResult` where lane i is an upper element, else from `lowerResult`.
    template <int N, std::size_t... I>
    static inline Vec merge(Vec upperResult, Vec lowerResult, std::index_sequence<I...>) noexcept {
        return __builtin_shufflevector(
            upperResult, lowerResult,
            (isUpper(N, static_cast<int>(I)) ? static_cast<int>(I) : static_cast<int>(I) + Lanes)...);
    }

    // The factors of stage n spread over the lanes: lane i holds entry i mod n.
    struct LaneFactors {
        Vec re;
        Vec im;
    };
    static LaneFactors laneFactors(int n, const TransformFactors& f) noexcept {
        float re[Lanes];
        float im[Lanes];
        for (int i = 0; i < Lanes; ++i) {
            re[i] = f.re[static_cast<std::size_t>(n - 1 + i % n)];
            im[i] = f.im[static_cast<std::size_t>(n - 1 + i % n)];
        }
        return {load(re), load(im)};
    }

    // One decimation-in-time stage of half-size N < Lanes inside the vectors r, i.
    template <int N>
    static inline void timeStageInLanes(Vec& r, Vec& i, const LaneFactors& w) noexcept {
        constexpr auto lanes = std::make_index_sequence<Lanes>{};
        const Vec ar = uppers<N>(r, lanes), ai = uppers<N>(i, lanes);
        const Vec br = lowers<N>(r, lanes), bi = lowers<N>(i, lanes);
        const Vec tr = br * w.re - bi * w.im;
        const Vec ti = br * w.im + bi * w.re;
        r = merge<N>(ar + tr, ar - tr, lanes);
        i = merge<N>(ai + ti, ai - ti, lanes);
    }

    // One decimation-in-frequency stage of half-size N < Lanes inside the vectors r, i.
    template <int N>
    static inline void frequencyStageInLanes(Vec& r, Vec& i, const LaneFactors& w) noexcept {
        constexpr auto lanes = std::make_index_sequence<Lanes>{};
        const Vec ar = uppers<N>(r, lanes), ai = uppers<N>(i, lanes);
        const Vec br = lowers<N>(r, lanes), bi = lowers<N>(i, lanes);
        const Vec dr = ar - br, di = ai - bi;
        r = merge<N>(ar + br, dr * w.re - di * w.im, lanes);
        i = merge<N>(ai + bi, dr * w.im + di * w.re, lanes);
    }

    // The stage of half-size 1, whose one factor is 1 (its imaginary part a zero): t = b, so
    // a' = a + b and b' = a - b, the products by the factor left out. They change nothing but the
    // sign of a zero.
    static inline void timeStageOfOne(Vec& r, Vec& i) noexcept {
        constexpr auto lanes = std::make_index_sequence<Lanes>{};
        const Vec ar = uppers<1>(r, lanes), ai = uppers<1>(i, lanes);
        const Vec br = lowers<1>(r, lanes), bi = lowers<1>(i, lanes);
        r = merge<1>(ar + br, ar - br, lanes);
        i = merge<1>(ai + bi, ai - bi, lanes);
    }
    static inline void frequencyStageOfOne(Vec& r, Vec& i) noexcept { timeStageOfOne(r, i); }

    // Stages 1, 2 ... Lanes / 2 of the decimation in time, in one pass.
    static void firstTimeStages(float* re, float* im, const TransformFactors& f) noexcept {
        LaneFactors w[3];
        for (int s = 0, n = 1; n < Lanes; ++s, n *= 2) w[s] = laneFactors(n, f);
        for (int k = 0; k < kFftSize; k += Lanes) {
            Vec r = load(re + k), i = load(im + k);
            timeStageOfOne(r, i);
            timeStageInLanes<2>(r, i, w[1]);
            if constexpr (Lanes == 8) timeStageInLanes<4>(r, i, w[2]);
            store(re + k, r);
            store(im + k, i);
        }
    }

    // Stages Lanes / 2 ... 2, 1 of the decimation in frequency, in one pass.
    static void lastFrequencyStages(float* re, float* im, const TransformFactors& f) noexcept {
        LaneFactors w[3];
        for (int s = 0, n = 1; n < Lanes; ++s, n *= 2) w[s] = laneFactors(n, f);
        for (int k = 0; k < kFftSize; k += Lanes) {
            Vec r = load(re + k), i = load(im + k);
            if constexpr (Lanes == 8) frequencyStageInLanes<4>(r, i, w[2]);
            frequencyStageInLanes<2>(r, i, w[1]);
            frequencyStageOfOne(r, i);
            store(re + k, r);
            store(im + k, i);
        }
    }

    // A decimation-in-time stage of half-size n >= Lanes: t = b * w, a' = a + t, b' = a - t.
    static void timeStage(float* re, float* im, int n, const float* wr, const float* wi) noexcept {
        for (int k = 0; k < kFftSize; k += 2 * n) {
            for (int j = 0; j < n; j += Lanes) {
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
    }

    // A decimation-in-frequency stage of half-size n >= Lanes: a' = a + b, b' = (a - b) * w.
    static void frequencyStage(float* re, float* im, int n, const float* wr, const float* wi) noexcept {
        for (int k = 0; k < kFftSize; k += 2 * n) {
            for (int j = 0; j < n; j += Lanes) {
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
    }

    struct Complex {
        Vec re;
        Vec im;
    };
    static inline Complex loadComplex(const float* re, const float* im, int at) noexcept {
        return {load(re + at), load(im + at)};
    }
    static inline void storeComplex(float* re, float* im, int at, Complex z) noexcept {
        store(re + at, z.re);
        store(im + at, z.im);
    }
    static inline Complex times(Complex z, Complex w) noexcept {
        return {z.re * w.re - z.im * w.im, z.re * w.im + z.im * w.re};
    }
    static inline Complex plus(Complex a, Complex b) noexcept { return {a.re + b.re, a.im + b.im}; }
    static inline Complex minus(Complex a, Complex b) noexcept { return {a.re - b.re, a.im - b.im}; }

    // Decimation-in-time stages n and 2n (2n < kFftSize) in one pass over the data: the same
    // butterflies as two passes, on four elements held in registers.
    static void timeStagePair(float* re, float* im, int n, const TransformFactors& f) noexcept {
        const float* w1r = f.re.data() + n - 1;
        const float* w1i = f.im.data() + n - 1;
        const float* w2r = f.re.data() + 2 * n - 1;
        const float* w2i = f.im.data() + 2 * n - 1;
        for (int k = 0; k < kFftSize; k += 4 * n) {
            for (int j = 0; j < n; j += Lanes) {
                const int at = k + j;
                const Complex w1 = loadComplex(w1r, w1i, j);
                const Complex w2 = loadComplex(w2r, w2i, j);
                const Complex w3 = loadComplex(w2r, w2i, j + n);
                const Complex a = loadComplex(re, im, at), b = loadComplex(re, im, at + n);
                const Complex c = loadComplex(re, im, at + 2 * n), d = loadComplex(re, im, at + 3 * n);
                const Complex t = times(b, w1), t2 = times(d, w1);
                const Complex a1 = plus(a, t), b1 = minus(a, t), c1 = plus(c, t2), d1 = minus(c, t2);
                const Complex u = times(c1, w2), v = times(d1, w3);
                storeComplex(re, im, at, plus(a1, u));
                storeComplex(re, im, at + 2 * n, minus(a1, u));
                storeComplex(re, im, at + n, plus(b1, v));
                storeComplex(re, im, at + 3 * n, minus(b1, v));
            }
        }
    }

    // Decimation-in-frequency stages 2n and n in one pass over the data.
    static void frequencyStagePair(float* re, float* im, int n, const TransformFactors& f) noexcept {
        const float* w1r = f.re.data() + n - 1;
        const float* w1i = f.im.data() + n - 1;
        const float* w2r = f.re.data() + 2 * n - 1;
        const float* w2i = f.im.data() + 2 * n - 1;
        for (int k = 0; k < kFftSize; k += 4 * n) {
            for (int j = 0; j < n; j += Lanes) {
                const int at = k + j;
                const Complex w1 = loadComplex(w1r, w1i, j);
                const Complex w2 = loadComplex(w2r, w2i, j);
                const Complex w3 = loadComplex(w2r, w2i, j + n);
                const Complex a = loadComplex(re, im, at), b = loadComplex(re, im, at + n);
                const Complex c = loadComplex(re, im, at + 2 * n), d = loadComplex(re, im, at + 3 * n);
                const Complex a1 = plus(a, c), c1 = times(minus(a, c), w2);
                const Complex b1 = plus(b, d), d1 = times(minus(b, d), w3);
                storeComplex(re, im, at, plus(a1, b1));
                storeComplex(re, im, at + n, times(minus(a1, b1), w1));
                storeComplex(re, im, at + 2 * n, plus(c1, d1));
                storeComplex(re, im, at + 3 * n, times(minus(c1, d1), w1));
            }
        }
    }

    // The decimation-in-frequency stages from half-size n down to 1.
    static void frequencyStagesFrom(int n, float* re, float* im, const TransformFactors& f) noexcept {
        for (; n / 2 >= Lanes; n /= 4) frequencyStagePair(re, im, n / 2, f);
        if (n >= Lanes) frequencyStage(re, im, n, f.re.data() + n - 1, f.im.data() + n - 1);
        lastFrequencyStages(re, im, f);
    }

    static void naturalToBitReversed(float* re, float* im, const TransformFactors& f) noexcept {
        frequencyStagesFrom(kFftSize / 2, re, im, f);
    }

    // The first stage with zeros in the upper half: a' = a + 0 = a, b' = (a - 0) * w = a * w.
    static void upperHalfZeroNaturalToBitReversed(float* re, float* im, const TransformFactors& f) noexcept {
        constexpr int n = kFftSize / 2;
        const float* wr = f.re.data() + n - 1;
        const float* wi = f.im.data() + n - 1;
        for (int j = 0; j < n; j += Lanes) {
            storeComplex(re, im, j + n, times(loadComplex(re, im, j), loadComplex(wr, wi, j)));
        }
        frequencyStagesFrom(n / 2, re, im, f);
    }

    static void bitReversedToNatural(float* re, float* im, const TransformFactors& f) noexcept {
        firstTimeStages(re, im, f);
        int n = Lanes;
        for (; 2 * n < kFftSize; n *= 4) timeStagePair(re, im, n, f);
        if (n < kFftSize) timeStage(re, im, n, f.re.data() + n - 1, f.im.data() + n - 1);
    }
};

}  // namespace
}  // namespace qmx::analysis
