// In-place 2048-point discrete Fourier transforms, radix 2, on split real and imaginary arrays.
//
// Both compute X[k] = sum x[n] * exp(-2*pi*i*k*n/2048) with a given table of transform factors;
// they differ only in the order of their input and output:
//   - naturalToBitReversed: input in natural order, output in bit-reversed order (decimation in
//     frequency);
//   - bitReversedToNatural: input in bit-reversed order, output in natural order (decimation in time).
// Chaining the first with the second (on swapped arrays) gives a convolution without any reordering.
// The inverse transform of X is the forward transform run with re and im swapped, divided by 2048.
//
// The transforms come in one set of kernels per instruction set (fft_kernels.h), picked once at run
// time from what the processor offers; the library needs nothing beyond the compiler for them.
#pragma once

#include <array>

namespace qmx::analysis {

inline constexpr int kFftSize = 2048;

// cos(pi*j/n) and -sin(pi*j/n) for the butterfly stages of half-size n = 1, 2, 4 ... 1024;
// stage n occupies entries n - 1 .. 2n - 2.
struct TransformFactors {
    std::array<float, kFftSize - 1> re{};
    std::array<float, kFftSize - 1> im{};
};

// The factors as exact as single precision holds them (built once, thread-safe).
const TransformFactors& exactTransformFactors() noexcept;

// The two transforms for one instruction set. Every set gives bit-identical results.
struct FftKernels {
    const char* name;
    void (*naturalToBitReversed)(float* re, float* im, const TransformFactors& factors) noexcept;
    void (*bitReversedToNatural)(float* re, float* im, const TransformFactors& factors) noexcept;
    // naturalToBitReversed of an input whose upper half (entries 1024 to 2047) is zero: only the
    // lower half is read, and the upper half is written.
    void (*upperHalfZeroNaturalToBitReversed)(float* re, float* im, const TransformFactors& factors) noexcept;
};

// The kernels for the target's baseline instruction set (4 lanes), which every processor runs.
const FftKernels& baselineFftKernels() noexcept;
// The widest kernels this processor runs (8 lanes with AVX2), chosen once.
const FftKernels& fftKernels() noexcept;
// Every set of kernels this processor runs, the baseline first.
int availableFftKernels(const FftKernels* out[], int capacity) noexcept;

// The transforms with fftKernels().
void fftNaturalToBitReversed(float* re, float* im, const TransformFactors& factors) noexcept;
void fftBitReversedToNatural(float* re, float* im, const TransformFactors& factors) noexcept;

// The 11-bit reversal of k (0 <= k < 2048).
constexpr int bitReversed(int k) noexcept {
    int r = 0;
    for (int bit = 0; bit < 11; ++bit) {
        r = (r << 1) | ((k >> bit) & 1);
    }
    return r;
}

}  // namespace qmx::analysis
