#include "analysis/band_power_analysis.h"

#include <algorithm>
#include <cmath>

namespace qmx::analysis {
namespace {

// The window is filtered as two halves packed into one complex transform (real part the first
// half, imaginary part the second): each half convolved with the 601 taps spans 1880 points,
// which fit the 2048-point transform without wrapping.
constexpr int kHalf = kWindowLength / 2;
constexpr int kHalfConvolved = kHalf + kFilterTaps - 1;
static_assert(kHalfConvolved <= kFftSize);
static_assert(kSegmentCount % 2 == 0);
static_assert(kSegmentStep * (kSegmentCount - 1) + kSegmentLength <= kWindowLength);

// Where bin k of a transform lies in the bit-reversed output of the decimation in frequency, for
// the bins of the bands and their mirrors N - k.
constexpr int kFirstBin = kBandEdges.front();
constexpr int kBinCount = kBandEdges.back() - kBandEdges.front();
struct BinSlots {
    std::array<std::uint16_t, kBinCount> bin{};
    std::array<std::uint16_t, kBinCount> mirror{};
};
constexpr BinSlots kBinSlots = [] {
    BinSlots slots{};
    for (int i = 0; i < kBinCount; ++i) {
        slots.bin[i] = static_cast<std::uint16_t>(bitReversed(kFirstBin + i));
        slots.mirror[i] = static_cast<std::uint16_t>(bitReversed(kFftSize - kFirstBin - i));
    }
    return slots;
}();

// The band-pass filter's spectrum in bit-reversed order, with the 1/2048 of the inverse transform.
struct FilterSpectrum {
    alignas(64) std::array<float, kFftSize> re{};
    alignas(64) std::array<float, kFftSize> im{};
};

FilterSpectrum buildFilterSpectrum() noexcept {
    FilterSpectrum s;
    const auto& h = bandPowerTables().bandPass;
    std::copy(h.begin(), h.end(), s.re.begin());
    fftNaturalToBitReversed(s.re.data(), s.im.data(), exactTransformFactors());
    for (int k = 0; k < kFftSize; ++k) {
        s.re[k] /= kFftSize;
        s.im[k] /= kFftSize;
    }
    return s;
}

const FilterSpectrum& filterSpectrum() noexcept {
    static const FilterSpectrum spectrum = buildFilterSpectrum();
    return spectrum;
}

// One bin's power the way the periodogram always has: magnitude through a double square root,
// stored as float, squared and scaled in float. (Compiled without errno for the square root, so that
// loops of it run on vectors.)
inline float binPower(float squaredMagnitude, float scale) noexcept {
    const float magnitude = static_cast<float>(std::sqrt(static_cast<double>(squaredMagnitude)));
    return magnitude * magnitude / scale;
}

// The sum of the window's samples, as adding them in order in single precision gives it. While the
// magnitudes add up to no more than 2^24, every partial sum is a whole number that single precision
// holds exactly, so the order does not matter and whole numbers give the sum; otherwise the
// samples are added in order.
float windowSum(const std::int16_t* window) noexcept {
    std::int32_t sum = 0;
    std::int32_t magnitudes = 0;
    for (int i = 0; i < kWindowLength; ++i) {
        sum += window[i];
        magnitudes += window[i] < 0 ? -window[i] : window[i];
    }
    if (magnitudes <= (1 << 24)) {
        return static_cast<float>(sum);
    }
    float ordered = 0.0f;
    for (int i = 0; i < kWindowLength; ++i) {
        ordered += static_cast<float>(window[i]);
    }
    return ordered;
}

}  // namespace

BandPowerAnalysis::BandPowerAnalysis(const FftKernels& kernels) noexcept : kernels_(&kernels) {
    filterSpectrum();  // plan once, before the first analysis
}

BandValues BandPowerAnalysis::analyse(const std::int16_t* window) noexcept {
    removeMeanAndClip(window);
    filter();
    power_.fill(0.0f);
    for (int s = 0; s < kSegmentCount; s += 2) {
        accumulateSegmentPair(s);
    }
    return bandMeans();
}

void BandPowerAnalysis::removeMeanAndClip(const std::int16_t* window) noexcept {
    const float mean = windowSum(window) / static_cast<float>(kWindowLength);
    for (int i = 0; i < kWindowLength; ++i) {
        const float d = static_cast<float>(window[i]) - mean;
        signal_[i] = std::fabs(d) > kClipLevel ? 0.0f : d;
    }
}

void BandPowerAnalysis::filter() noexcept {
    float* re = re_.data();
    float* im = im_.data();
    std::copy_n(signal_.data(), kHalf, re);
    std::copy_n(signal_.data() + kHalf, kHalf, im);
    std::fill(re + kHalf, re + kFftSize, 0.0f);
    std::fill(im + kHalf, im + kFftSize, 0.0f);

    const TransformFactors& factors = exactTransformFactors();
    kernels_->naturalToBitReversed(re, im, factors);
    const FilterSpectrum& h = filterSpectrum();
    const float* __restrict hr = h.re.data();
    const float* __restrict hi = h.im.data();
    float* __restrict zr = re;
    float* __restrict zi = im;
    for (int k = 0; k < kFftSize; ++k) {
        const float r = zr[k] * hr[k] - zi[k] * hi[k];
        const float i = zr[k] * hi[k] + zi[k] * hr[k];
        zr[k] = r;
        zi[k] = i;
    }
    kernels_->bitReversedToNatural(im, re, factors);  // inverse transform: re = first half * h, im = second half * h

    // Full convolution y[n] = first[n] + second[n - 1280]; keep y[i + 300] for i = 0..2559.
    for (int i = 0; i < kWindowLength; ++i) {
        const int n = i + kFilterDelay;
        float y = n < kHalfConvolved ? re[n] : 0.0f;
        if (n >= kHalf) {
            y += im[n - kHalf];
        }
        signal_[i] = y;
    }
}

// Segments s and s + 1 go through one transform as real and imaginary part; their spectra are
// separated with X[k] = (Z[k] + conj Z[N-k]) / 2 and Y[k] = (Z[k] - conj Z[N-k]) / 2i. The transform
// uses the periodogram's five-digit factors; decimation in frequency takes the windowed segments in
// natural order and leaves the bins in bit-reversed order, where the few bins of the bands are read.
void BandPowerAnalysis::accumulateSegmentPair(int firstSegment) noexcept {
    const BandPowerTables& t = bandPowerTables();
    const float* __restrict w = t.segmentWindow.data();
    const float* __restrict first = signal_.data() + kSegmentStep * firstSegment;
    const float* __restrict second = first + kSegmentStep;
    float* __restrict re = re_.data();
    float* __restrict im = im_.data();
    for (int n = 0; n < kSegmentLength; ++n) {
        re[n] = first[n] * w[n];
        im[n] = second[n] * w[n];
    }
    std::fill(re + kSegmentLength, re + kFftSize / 2, 0.0f);
    std::fill(im + kSegmentLength, im + kFftSize / 2, 0.0f);

    kernels_->upperHalfZeroNaturalToBitReversed(re, im, t.factors);
    std::array<float, kBinCount> firstPower;
    std::array<float, kBinCount> secondPower;
    for (int i = 0; i < kBinCount; ++i) {
        const int k = kBinSlots.bin[i];
        const int mirror = kBinSlots.mirror[i];
        const float sumRe = re[k] + re[mirror], difRe = re[k] - re[mirror];
        const float sumIm = im[k] + im[mirror], difIm = im[k] - im[mirror];
        firstPower[i] = (sumRe * sumRe + difIm * difIm) * 0.25f;
        secondPower[i] = (sumIm * sumIm + difRe * difRe) * 0.25f;
    }
    float* __restrict power = power_.data() + kFirstBin;
    for (int i = 0; i < kBinCount; ++i) {
        power[i] += binPower(firstPower[i], t.powerScale);
        power[i] += binPower(secondPower[i], t.powerScale);
    }
}

// Per band the mean of v[k] = 10 * log10(z[k]), z[k] = P[k] * 2 * 2^-12 / 2000 * 10^6 rounded to
// float. The sum of the logarithms is taken as the logarithm of the product: the z[k] are multiplied
// as mantissa and exponent (frexp), so the product neither overflows nor underflows, and one
// logarithm per band remains. Against adding 10 * log10 of each bin in single precision this differs
// by the single-precision rounding of those terms only, far below 0.001 dB. A zero bin gives negative
// infinity, as its logarithm does.
BandValues BandPowerAnalysis::bandMeans() const noexcept {
    BandValues means{};
    for (int b = 0; b < kBandCount; ++b) {
        double mantissa = 1.0;
        long exponent = 0;
        for (int k = kBandEdges[b]; k < kBandEdges[b + 1]; ++k) {
            const float z = static_cast<float>(static_cast<double>(power_[k]) * 2.0 * 0x1p-12 / 2000.0 * 1e6);
            int e = 0;
            mantissa = std::frexp(mantissa * static_cast<double>(z), &e);
            exponent += e;
        }
        const int count = kBandEdges[b + 1] - kBandEdges[b];
        const double log10Product = std::log10(mantissa) + static_cast<double>(exponent) * std::log10(2.0);
        means[b] = static_cast<float>(10.0 * log10Product / count);
    }
    return means;
}

}  // namespace qmx::analysis
