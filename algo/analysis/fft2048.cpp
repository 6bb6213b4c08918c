/*
 * Selects the transform kernels this processor can run and holds the exact factor table for them.
 * The two plain transform functions forward to the selected set, so callers need not know which it
 * is. The factor table is built on first use and shared from then on.
 */
#include "analysis/fft2048.h"

#include "analysis/fft_kernels.h"

#include <cmath>
#include <numbers>

namespace qmx::analysis {

#if defined(QMX_AVX2_KERNELS)
// fft2048_avx2.cpp, compiled for AVX2.
const FftKernels& avx2FftKernels() noexcept;
#endif

namespace {

// The entries follow the member order of FftKernels. The three pointers share one type, so the
// compiler would accept them swapped.
const FftKernels kBaseline{"baseline", &FftStages<4>::naturalToBitReversed, &FftStages<4>::bitReversedToNatural,
                           &FftStages<4>::upperHalfZeroNaturalToBitReversed};

bool avx2Usable() noexcept {
#if defined(QMX_AVX2_KERNELS)
    // Prepares the processor data that the next call reads, which matters if this runs during
    // early start-up.
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
#else
    return false;
#endif
}

}  // namespace

const FftKernels& baselineFftKernels() noexcept { return kBaseline; }

const FftKernels& fftKernels() noexcept {
#if defined(QMX_AVX2_KERNELS)
    // The static reference keeps the processor test to the first call.
    static const FftKernels& chosen = avx2Usable() ? avx2FftKernels() : kBaseline;
    return chosen;
#else
    return kBaseline;
#endif
}

// Writes at most capacity entries and returns how many it wrote, so a capacity of 0 leaves out
// untouched.
int availableFftKernels(const FftKernels* out[], int capacity) noexcept {
    int count = 0;
    if (count < capacity) out[count++] = &kBaseline;
#if defined(QMX_AVX2_KERNELS)
    if (count < capacity && avx2Usable()) out[count++] = &avx2FftKernels();
#endif
    return count;
}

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
    fftKernels().naturalToBitReversed(re, im, factors);
}

void fftBitReversedToNatural(float* re, float* im, const TransformFactors& factors) noexcept {
    fftKernels().bitReversedToNatural(re, im, factors);
}

}  // namespace qmx::analysis
