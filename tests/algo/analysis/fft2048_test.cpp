/*
 * Checks the 2048-point transforms against a slow direct sum in double precision, and the
 * available kernel sets against the baseline set. One transform takes natural order and leaves its
 * spectrum in bit-reversed order, the other takes bit-reversed order and gives natural order, so
 * running them in turn needs no reordering. Both work in place on separate real and imaginary
 * arrays, which is why the tests transform copies and keep the input. The accuracy tests run once
 * for each of two factor tables.
 */
#include "analysis/fft2048.h"

#include "analysis/band_power_tables.h"

#include <array>
#include <cmath>
#include <complex>
#include <numbers>
#include <random>
#include <vector>

#include <gtest/gtest.h>

namespace qmx::analysis_test {
using namespace qmx::analysis;

namespace {

using Spectrum = std::vector<std::complex<double>>;

// Sums all 2048 inputs for each of the 2048 bins, with the negative exponent of a forward
// transform and no scaling. Slow, but independent of the code under test.
Spectrum directTransform(const std::vector<float>& re, const std::vector<float>& im) {
    Spectrum turn(kFftSize), out(kFftSize);
    for (int m = 0; m < kFftSize; ++m) {
        turn[m] = std::polar(1.0, -2.0 * std::numbers::pi * m / kFftSize);
    }
    for (int k = 0; k < kFftSize; ++k) {
        std::complex<double> acc{};
        for (int n = 0; n < kFftSize; ++n) {
            // The factors repeat every kFftSize steps, so the product is reduced to a table index.
            // At most it is 2047 * 2047 = 4190209, which fits an int.
            acc += std::complex<double>(re[n], im[n]) * turn[(k * n) % kFftSize];
        }
        out[k] = acc;
    }
    return out;
}

struct Factors {
    const char* name;
    // A function and not a reference, so the table is fetched when a test asks for it and not
    // while the array below is being initialised.
    const TransformFactors& (*table)();
    double tolerance;  // of bins about 3700 in magnitude
};

// The five-digit factors leave errors of some 1e-5 of a bin; exact ones only the float rounding.
const Factors kFactorTables[] = {
    {"exact", []() -> const TransformFactors& { return exactTransformFactors(); }, 0.02},
    {"fiveDigits", []() -> const TransformFactors& { return bandPowerTables().factors; }, 0.4},
};

struct FftTest : ::testing::TestWithParam<Factors> {
    const TransformFactors& factors() const { return GetParam().table(); }
    double tolerance() const { return GetParam().tolerance; }

    // The fixed seed gives the same input on each run. Values spread evenly over -100 to 100 have
    // a mean square of about 3333, so a bin is about the square root of 2048 * 2 * 3333, or 3700,
    // in size, the scale the tolerances refer to.
    void SetUp() override {
        std::mt19937 rng(7);
        std::uniform_real_distribution<float> value(-100.0f, 100.0f);
        re.resize(kFftSize);
        im.resize(kFftSize);
        for (int n = 0; n < kFftSize; ++n) {
            re[n] = value(rng);
            im[n] = value(rng);
        }
        expected = directTransform(re, im);
    }
    std::vector<float> re, im;
    Spectrum expected;
};

TEST_P(FftTest, NaturalInputGivesBitReversedSpectrum) {
    auto r = re, i = im;
    fftNaturalToBitReversed(r.data(), i.data(), factors());
    for (int k = 0; k < kFftSize; ++k) {
        // Bin k lies at the index with its bits reversed: bin 1, for example, at 1024.
        const int at = bitReversed(k);
        ASSERT_NEAR(r[at], expected[k].real(), tolerance()) << k;
        ASSERT_NEAR(i[at], expected[k].imag(), tolerance()) << k;
    }
}

TEST_P(FftTest, BitReversedInputGivesNaturalSpectrum) {
    std::vector<float> r(kFftSize), i(kFftSize);
    for (int n = 0; n < kFftSize; ++n) {
        r[bitReversed(n)] = re[n];
        i[bitReversed(n)] = im[n];
    }
    fftBitReversedToNatural(r.data(), i.data(), factors());
    for (int k = 0; k < kFftSize; ++k) {
        ASSERT_NEAR(r[k], expected[k].real(), tolerance()) << k;
        ASSERT_NEAR(i[k], expected[k].imag(), tolerance()) << k;
    }
}

TEST_P(FftTest, SwappedPartsGiveTheInverse) {
    auto r = re, i = im;
    fftNaturalToBitReversed(r.data(), i.data(), factors());
    // Passing the imaginary part as the real one and reading the result back swapped turns the
    // forward transform into the inverse. The order already fits, since the first call left the
    // spectrum bit-reversed.
    fftBitReversedToNatural(i.data(), r.data(), factors());
    for (int n = 0; n < kFftSize; ++n) {
        // Neither transform scales, so the round trip returns the input times 2048.
        ASSERT_NEAR(r[n] / kFftSize, re[n], 0.01) << n;
        ASSERT_NEAR(i[n] / kFftSize, im[n], 0.01) << n;
    }
}

INSTANTIATE_TEST_SUITE_P(BothFactorTables, FftTest, ::testing::ValuesIn(kFactorTables),
                         [](const auto& info) { return std::string(info.param.name); });

// Every set of kernels the processor runs gives the baseline set's numbers bit for bit, and the
// transform of an input with a zero upper half equals the full transform of it.
TEST(FftKernelSets, AgreeBitForBit) {
    std::mt19937 rng(9);
    std::uniform_real_distribution<float> value(-1000.0f, 1000.0f);
    std::vector<float> re(kFftSize), im(kFftSize);
    for (int n = 0; n < kFftSize / 2; ++n) {  // the upper half stays zero
        re[n] = value(rng);
        im[n] = value(rng);
    }
    const FftKernels* sets[4] = {};
    // The loop below reads count entries of sets, so count must not exceed the four slots.
    const int count = availableFftKernels(sets, 4);
    const FftKernels& base = baselineFftKernels();
    for (const TransformFactors* f : {&exactTransformFactors(), &bandPowerTables().factors}) {
        auto r0 = re, i0 = im;
        base.naturalToBitReversed(r0.data(), i0.data(), *f);
        auto r1 = re, i1 = im;
        // The same input is simply taken as bit-reversed here. Its meaning does not matter, since
        // only the kernel sets are compared with each other.
        base.bitReversedToNatural(r1.data(), i1.data(), *f);
        for (int k = 0; k < count; ++k) {
            SCOPED_TRACE(sets[k]->name);
            auto r = re, i = im;
            sets[k]->naturalToBitReversed(r.data(), i.data(), *f);
            EXPECT_EQ(r, r0);
            EXPECT_EQ(i, i0);
            r = re, i = im;
            sets[k]->bitReversedToNatural(r.data(), i.data(), *f);
            EXPECT_EQ(r, r1);
            EXPECT_EQ(i, i1);
            r = re, i = im;
            // If the kernel read its upper half, these values would change the spectrum and it
            // would no longer match r0 and i0, which were computed with real zeros there.
            std::fill(r.begin() + kFftSize / 2, r.end(), 12345.0f);  // never read
            std::fill(i.begin() + kFftSize / 2, i.end(), -777.0f);
            sets[k]->upperHalfZeroNaturalToBitReversed(r.data(), i.data(), *f);
            EXPECT_EQ(r, r0);
            EXPECT_EQ(i, i0);
        }
    }
}

TEST(BitReversed, ReversesElevenBits) {
    EXPECT_EQ(bitReversed(0), 0);
    // Bit 0 moves to bit 10, so 1 becomes 1024, 2 becomes 512, and 3, having both bits, becomes
    // their sum 1536.
    EXPECT_EQ(bitReversed(1), 1024);
    EXPECT_EQ(bitReversed(2), 512);
    EXPECT_EQ(bitReversed(3), 1536);
    EXPECT_EQ(bitReversed(2047), 2047);
    for (int k = 0; k < kFftSize; ++k) {
        // Reversing twice gives the index back, so the same function serves to write into
        // bit-reversed order and to read from it.
        ASSERT_EQ(bitReversed(bitReversed(k)), k);
    }
}

}  // namespace
}  // namespace qmx::analysis_test
