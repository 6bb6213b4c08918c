// One band-power analysis of a full five-second window (2560 samples), the work done per raw block,
// beside its baselines measured in the same run: the previous algorithm (four-lane transforms with
// scalar small stages, one logarithm per bin), the analysis with the baseline kernels of the target
// (what a processor without AVX2 runs), and the direct computation the tests check against.
// Goal: at most 25 us, under half the previous algorithm's time.
//   build/bin/qmx_band_power_bench --benchmark_repetitions=10 --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>

#include "analysis/band_power.h"
#include "analysis/band_power_analysis.h"
#include "band_power_reference.h"
#include "previous_band_power_analysis.h"
#include "test_signals.h"

namespace {

using namespace qmx::analysis;
using namespace qmx::analysis_test;

const signals::Samples& window() {
    static const signals::Samples w = signals::eegLike(kWindowLength, 42);
    return w;
}

// The library's analysis: fast convolution, paired real transforms, planned tables, reused scratch,
// the widest transform kernels this processor runs.
void BM_BandPowerAnalysis(benchmark::State& state) {
    BandPowerAnalysis analysis;
    state.SetLabel(fftKernels().name);
    for (auto _ : state) {
        benchmark::DoNotOptimize(analysis.analyse(window().data()));
    }
}
BENCHMARK(BM_BandPowerAnalysis)->Unit(benchmark::kMicrosecond);

// The same with the kernels of the target's baseline instruction set.
void BM_BandPowerAnalysisBaselineKernels(benchmark::State& state) {
    BandPowerAnalysis analysis(baselineFftKernels());
    for (auto _ : state) {
        benchmark::DoNotOptimize(analysis.analyse(window().data()));
    }
}
BENCHMARK(BM_BandPowerAnalysisBaselineKernels)->Unit(benchmark::kMicrosecond);

// The previous algorithm.
void BM_BandPowerPreviousAnalysis(benchmark::State& state) {
    previous::PreviousBandPowerAnalysis analysis;
    for (auto _ : state) {
        benchmark::DoNotOptimize(analysis.analyse(window().data()));
    }
}
BENCHMARK(BM_BandPowerPreviousAnalysis)->Unit(benchmark::kMicrosecond);

// The steps written out directly: 601-tap convolution and eight 2048-point transforms per window.
void BM_BandPowerDirect(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(reference::bandPower(window().data()));
    }
}
BENCHMARK(BM_BandPowerDirect)->Unit(benchmark::kMicrosecond);

// One 512-sample block pushed into a full window: the analysis plus the window upkeep.
void BM_BandPowerBlock(benchmark::State& state) {
    const signals::Samples recording = signals::eegLike(kWindowLength + BandPower::kBlockLength, 43);
    BandPower bandPower;
    bandPower.push(std::span(recording.data(), kWindowLength - BandPower::kBlockLength), 0);
    const std::span block(recording.data() + kWindowLength, BandPower::kBlockLength);
    for (auto _ : state) {
        benchmark::DoNotOptimize(bandPower.push(block, 0));
    }
}
BENCHMARK(BM_BandPowerBlock)->Unit(benchmark::kMicrosecond);

}  // namespace
