// In-place 2048-point discrete Fourier transforms, radix 2, on split real and imaginary arrays.
//
// Both compute X[k] = sum x[n] * exp(-2*pi*i*k*n/2048) with a given table of transform factors;
// they differ only in the order of their input and output:
//   - naturalToBitReversed: input in natural order, output in bit-reversed order (decimation in
//     frequency);
//   - bitReversedToNatural: input in bit-reversed order, output in natural order (decimation in time).
// Chaining the first with the second (on swapped arrays) gives a convolution without any reordering.
// The inverse transform of X is the forward transform run with re and im swapped, divided by 2048.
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
