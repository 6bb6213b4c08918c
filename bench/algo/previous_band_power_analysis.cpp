// The band-power analysis as it was before its transforms were vectorised throughout and dispatched
// by instruction set: the benchmark's baseline of the previous algorithm, measured in the same run.
// (Four-lane stages from half-size 4 up, scalar stages below; segments through the decimation in
// time; one logarithm per bin.)
#include "previous_band_power_analysis.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace qmx::analysis::previous {
namespace transforms {

// Four floats processed together; the compiler maps this onto the target's vector registers.
using Vec = float __attribute__((vector_size(16)));
constexpr int kLanes = 4;

inline Vec load(const float* p) noexcept {
    Vec v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

inline void store(float* p, Vec v) noexcept { std::memcpy(p, &v, sizeof v); }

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

}  // namespace transforms
using namespace transforms;

void previousNaturalToBitReversed(float* re, float* im, const TransformFactors& factors) noexcept {
    for (int n = kFftSize / 2; n >= 1; n /= 2) {
        frequencyStage(re, im, n, factors.re.data() + n - 1, factors.im.data() + n - 1);
    }
}

void previousBitReversedToNatural(float* re, float* im, const TransformFactors& factors) noexcept {
    for (int n = 1; n < kFftSize; n *= 2) {
        timeStage(re, im, n, factors.re.data() + n - 1, factors.im.data() + n - 1);
    }
}

namespace {

// The window is filtered as two halves packed into one complex transform (real part the first
// half, imaginary part the second): each half convolved with the 601 taps spans 1880 points,
// which fit the 2048-point transform without wrapping.
constexpr int kHalf = kWindowLength / 2;
constexpr int kHalfConvolved = kHalf + kFilterTaps - 1;
static_assert(kHalfConvolved <= kFftSize);
static_assert(kSegmentCount % 2 == 0);
static_assert(kSegmentStep * (kSegmentCount - 1) + kSegmentLength <= kWindowLength);

// Where sample n of a segment goes in the bit-reversed input of the periodogram's transform.
constexpr std::array<std::uint16_t, kSegmentLength> kSegmentSlots = [] {
    std::array<std::uint16_t, kSegmentLength> slots{};
    for (int n = 0; n < kSegmentLength; ++n) {
        slots[n] = static_cast<std::uint16_t>(bitReversed(n));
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
    previousNaturalToBitReversed(s.re.data(), s.im.data(), exactTransformFactors());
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

// Adds one bin's power the way the periodogram always has: magnitude through a double square root,
// stored as float, squared and scaled in float.
inline float binPower(float squaredMagnitude, float scale) noexcept {
    const float magnitude = static_cast<float>(std::sqrt(static_cast<double>(squaredMagnitude)));
    return magnitude * magnitude / scale;
}

}  // namespace

PreviousBandPowerAnalysis::PreviousBandPowerAnalysis() noexcept {
    filterSpectrum();  // plan once, before the first analysis
}

BandValues PreviousBandPowerAnalysis::analyse(const std::int16_t* window) noexcept {
    removeMeanAndClip(window);
    filter();
    power_.fill(0.0f);
    for (int s = 0; s < kSegmentCount; s += 2) {
        accumulateSegmentPair(s);
    }
    return bandMeans();
}

void PreviousBandPowerAnalysis::removeMeanAndClip(const std::int16_t* window) noexcept {
    float sum = 0.0f;  // in order, in single precision
    for (int i = 0; i < kWindowLength; ++i) {
        sum += static_cast<float>(window[i]);
    }
    const float mean = sum / static_cast<float>(kWindowLength);
    for (int i = 0; i < kWindowLength; ++i) {
        const float d = static_cast<float>(window[i]) - mean;
        signal_[i] = std::fabs(d) > kClipLevel ? 0.0f : d;
    }
}

void PreviousBandPowerAnalysis::filter() noexcept {
    float* re = re_.data();
    float* im = im_.data();
    std::copy_n(signal_.data(), kHalf, re);
    std::copy_n(signal_.data() + kHalf, kHalf, im);
    std::fill(re + kHalf, re + kFftSize, 0.0f);
    std::fill(im + kHalf, im + kFftSize, 0.0f);

    const TransformFactors& factors = exactTransformFactors();
    previousNaturalToBitReversed(re, im, factors);
    const FilterSpectrum& h = filterSpectrum();
    for (int k = 0; k < kFftSize; ++k) {
        const float r = re[k] * h.re[k] - im[k] * h.im[k];
        const float i = re[k] * h.im[k] + im[k] * h.re[k];
        re[k] = r;
        im[k] = i;
    }
    previousBitReversedToNatural(im, re, factors);  // inverse transform: re = first half * h, im = second half * h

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
// is the periodogram's own: decimation in time with the five-digit factors.
void PreviousBandPowerAnalysis::accumulateSegmentPair(int firstSegment) noexcept {
    const BandPowerTables& t = bandPowerTables();
    const float* w = t.segmentWindow.data();
    const float* first = signal_.data() + kSegmentStep * firstSegment;
    const float* second = first + kSegmentStep;
    float* re = re_.data();
    float* im = im_.data();
    std::fill(re, re + kFftSize, 0.0f);
    std::fill(im, im + kFftSize, 0.0f);
    for (int n = 0; n < kSegmentLength; ++n) {
        re[kSegmentSlots[n]] = first[n] * w[n];
        im[kSegmentSlots[n]] = second[n] * w[n];
    }

    previousBitReversedToNatural(re, im, t.factors);
    for (int k = kBandEdges.front(); k < kBandEdges.back(); ++k) {
        const int mirror = kFftSize - k;
        const float sumRe = re[k] + re[mirror], difRe = re[k] - re[mirror];
        const float sumIm = im[k] + im[mirror], difIm = im[k] - im[mirror];
        const float firstPower = (sumRe * sumRe + difIm * difIm) * 0.25f;
        const float secondPower = (sumIm * sumIm + difRe * difRe) * 0.25f;
        power_[k] += binPower(firstPower, t.powerScale);
        power_[k] += binPower(secondPower, t.powerScale);
    }
}

BandValues PreviousBandPowerAnalysis::bandMeans() const noexcept {
    BandValues means{};
    for (int b = 0; b < kBandCount; ++b) {
        float sum = 0.0f;
        for (int k = kBandEdges[b]; k < kBandEdges[b + 1]; ++k) {
            const float z = static_cast<float>(static_cast<double>(power_[k]) * 2.0 * 0x1p-12 / 2000.0 * 1e6);
            sum += 10.0f * static_cast<float>(std::log10(static_cast<double>(z)));
        }
        means[b] = sum / static_cast<float>(kBandEdges[b + 1] - kBandEdges[b]);
    }
    return means;
}

}  // namespace qmx::analysis::previous
