// One full-view chart drawing of a 50000-second session with all eleven series, with and without
// bin averaging, by the painter and, as the baseline in the same run, by the chart test's reference
// for the pixels (QPainter drawing every series' line one segment at a time).
// Goals: averaged under 1 ms, not averaged under 4 ms.
//
//   build/bin/chart_bench --benchmark_repetitions=10 --benchmark_report_aggregates_only=true
#include <cmath>
#include <cstdlib>
#include <memory>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

#include "chart_painter.h"
#include "reference_chart_painter.h"

namespace {

using stillpoint::ProgramState;

constexpr int kSeconds = 50000;
constexpr int kWidth = 1366;

std::unique_ptr<ProgramState> sessionOf50000Seconds() {
    auto s = std::make_unique<ProgramState>();
    unsigned noise = 12345;
    auto wave = [&noise](int i, double period, double base, double swing) {
        noise = noise * 1103515245U + 12345U;
        const double jitter = static_cast<double>((noise >> 16) % 21) - 10.0;
        return static_cast<std::uint8_t>(std::clamp(base + swing * std::sin(i / period) + jitter, 0.0, 200.0));
    };
    for (int i = 1; i <= kSeconds; ++i) {
        s->level200History[i] = wave(i, 300.0, 100.0, 80.0);
        s->level100History[i] = std::min<std::uint8_t>(s->level200History[i], 100);
        s->distractionHistory[i] = wave(i, 90.0, 30.0, 25.0);
        s->sinkingHistory[i] = wave(i, 150.0, 20.0, 15.0);
        for (std::size_t b = 0; b < stillpoint::kBandCount; ++b) {
            s->bandHistory[b][i] = wave(i, 50.0 + 20.0 * static_cast<double>(b), 40.0, 30.0);
        }
    }
    s->sampleIndex = kSeconds;
    s->levelScale = 1;
    s->window100s = false;
    s->showLevel = true;
    s->showDistraction = true;
    s->showSinking = true;
    for (auto& shown : s->showBand) shown = true;
    return s;
}

using Painter = stillpoint::ChartResult (*)(QPainter&, int, const stillpoint::ChartInputs&);

void fullViewChart(benchmark::State& bench, bool averaged, Painter paint) {
    static const std::unique_ptr<ProgramState> state = sessionOf50000Seconds();
    state->chartBinAverage = averaged;
    QImage image(kWidth, 580, QImage::Format_RGB32);
    image.fill(Qt::white);
    const stillpoint::ChartInputs inputs = stillpoint::chartInputsFrom(*state);
    {
        QPainter p(&image);  // a first drawing, as the program's earlier seconds have made
        paint(p, kWidth, inputs);
    }
    for (auto _ : bench) {
        QPainter p(&image);
        const auto result = paint(p, kWidth, inputs);
        benchmark::DoNotOptimize(result);
    }
}

void BM_FullViewChartAveraged(benchmark::State& s) { fullViewChart(s, true, &stillpoint::paintChart); }
void BM_FullViewChartNotAveraged(benchmark::State& s) { fullViewChart(s, false, &stillpoint::paintChart); }
void BM_FullViewChartAveragedBaseline(benchmark::State& s) {
    fullViewChart(s, true, &stillpoint::shell_test::reference_chart::paintChartReference);
}
void BM_FullViewChartNotAveragedBaseline(benchmark::State& s) {
    fullViewChart(s, false, &stillpoint::shell_test::reference_chart::paintChartReference);
}
BENCHMARK(BM_FullViewChartAveraged)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FullViewChartAveragedBaseline)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FullViewChartNotAveraged)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FullViewChartNotAveragedBaseline)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QGuiApplication app(argc, argv);  // fonts for the labels
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
