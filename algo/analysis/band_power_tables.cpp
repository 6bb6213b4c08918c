/*
 * Computes the filter, window and transform-factor tables, passing their values through five-digit
 * decimal text on the way. toFiveDigits() writes a number and parse() reads it back as double or
 * float, so both public rounding functions start from the same decimal. The three build functions
 * fill separate members of one table object, which bandPowerTables() creates on its first call and
 * then hands out by reference.
 */
#include "analysis/band_power_tables.h"

#include <charconv>
#include <cmath>
#include <complex>
#include <numbers>

namespace qmx::analysis {
namespace {

// Five significant digits in scientific notation: "-1.2345e-05".
struct Decimal {
    char text[32];
    const char* end;
};

Decimal toFiveDigits(double x) noexcept {
    Decimal d{};
    // Precision 4 counts the digits after the point, so five remain in all: 0.70710678 becomes
    // 7.0711e-01.
    auto [ptr, ec] = std::to_chars(d.text, d.text + sizeof d.text, x, std::chars_format::scientific, 4);
    d.end = ec == std::errc{} ? ptr : d.text;
    return d;
}

template <typename T>
T parse(const Decimal& d, T fallback) noexcept {
    T value{};
    auto [ptr, ec] = std::from_chars(d.text, d.end, value);
    // Text that is empty, out of range for T or not read to its end gives the fallback, the
    // unrounded value.
    return ec == std::errc{} && ptr == d.end ? value : fallback;
}

// Windowed-sinc band-pass 4-45 Hz at 512 samples/s, normalised to unit gain at 24.5 Hz.
void buildBandPass(BandPowerTables& t) {
    constexpr double pi = std::numbers::pi;
    constexpr double low = 4.0, high = 45.0, centre = 24.5;
    std::array<double, kFilterTaps> raw{};
    for (int n = 0; n < kFilterTaps; ++n) {
        const int m = n - kFilterDelay;
        // At m = 0 the general formula would divide zero by zero; its limit is 2 * 41 / 512, about
        // 0.16.
        const double sinc =
            m == 0
                ? 2.0 * (high - low) / kSampleRate
                : (std::sin(2.0 * pi * high * m / kSampleRate) - std::sin(2.0 * pi * low * m / kSampleRate)) / (pi * m);
        const double hamming = 0.54 - 0.46 * std::cos(2.0 * pi * n / (kFilterTaps - 1));
        raw[n] = hamming * sinc;
    }
    std::complex<double> response{};
    for (int n = 0; n < kFilterTaps; ++n) {
        response += raw[n] * std::polar(1.0, -2.0 * pi * centre * n / kSampleRate);
    }
    // The magnitude of the filter's response at the centre frequency; dividing by it brings that
    // response to 1 before rounding.
    const double gain = std::abs(response);
    for (int n = 0; n < kFilterTaps; ++n) {
        t.bandPass[n] = roundToFiveDigitsFloat(raw[n] / gain);
    }
}

void buildSegmentWindow(BandPowerTables& t) {
    constexpr double pi = std::numbers::pi;
    double sumOfSquares = 0.0;
    for (int n = 0; n < kSegmentLength; ++n) {
        const double w = 0.54 - 0.46 * std::cos(2.0 * pi * n / (kSegmentLength - 1));
        const double stored = roundToFiveDigits(w);
        t.segmentWindow[n] = roundToFiveDigitsFloat(w);
        sumOfSquares += stored * stored;
    }
    t.powerScale = static_cast<float>(kTransformSize * sumOfSquares);
}

void buildTransformFactors(BandPowerTables& t) {
    constexpr double pi = std::numbers::pi;
    // Stage n starts at entry n - 1, so the stages lie end to end: n = 4, j = 1 fills entry 4,
    // with cos(pi/4) as 0.70711.
    for (int n = 1; n < kTransformSize; n *= 2) {
        for (int j = 0; j < n; ++j) {
            t.factors.re[n - 1 + j] = roundToFiveDigitsFloat(std::cos(pi * j / n));
            t.factors.im[n - 1 + j] = roundToFiveDigitsFloat(-std::sin(pi * j / n));
        }
    }
}

BandPowerTables buildTables() {
    BandPowerTables t;
    buildBandPass(t);
    buildSegmentWindow(t);
    buildTransformFactors(t);
    return t;
}

}  // namespace

double roundToFiveDigits(double x) noexcept { return parse(toFiveDigits(x), x); }

float roundToFiveDigitsFloat(double x) noexcept { return parse(toFiveDigits(x), static_cast<float>(x)); }

const BandPowerTables& bandPowerTables() noexcept {
    static const BandPowerTables tables = buildTables();
    return tables;
}

}  // namespace qmx::analysis
