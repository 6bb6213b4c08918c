// Opening the user guide window (offscreen), as F1 does: finding the guide beside the program,
// reading and laying out its HTML with every picture, building the contents list, scrolling to a
// section and painting the window. Goal: under 300 ms.
//
//   build/bin/guide_window_bench --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
#include <stdlib.h>

#include <QApplication>
#include <QTextBrowser>

#include <benchmark/benchmark.h>

#include "guide_window.h"

namespace {

void BM_OpenGuideWindow(benchmark::State& state) {
    if (stillpoint::findGuideFile().isEmpty()) {
        state.SkipWithError("no guide beside the program: build the target stillpoint_assets");
        return;
    }
    for (auto _ : state) {
        stillpoint::GuideWindow* window = stillpoint::openGuideWindow(nullptr, QStringLiteral("stop-rule"));
        QApplication::processEvents();  // lays out and paints
        benchmark::DoNotOptimize(window->browser()->document()->pageCount());
        state.PauseTiming();
        if (window->sectionAnchors().isEmpty()) state.SkipWithError("the guide has no sections");
        delete window;
        QApplication::processEvents();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_OpenGuideWindow)->Unit(benchmark::kMillisecond)->Iterations(10)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
