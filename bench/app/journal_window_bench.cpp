// Opening the journal window on a journal of 5000 sessions (offscreen): reading the list and the
// trend, showing the newest session's chart (30 minutes of seconds) and painting the window.
// Goal: under 300 ms.
//
//   build/bin/journal_window_bench --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
#include <stdlib.h>

#include <filesystem>

#include <QApplication>

#include <benchmark/benchmark.h>

#include "journal_store.h"
#include "journal_window.h"

namespace {

using namespace stillpoint::journal;

constexpr int kSessions = 5000;

// Fills the whole journal between one begin and one commit, and returns its path. An empty path
// tells the caller that opening, beginning or committing failed.
std::filesystem::path makeJournal(const std::filesystem::path& dir) {
    const auto file = dir / kJournalFileName;
    Error e;
    auto store = Store::open(file, Store::Mode::Write, e);
    if (!store || !store->begin(e)) return {};
    const std::int64_t now = nowUtcMs();
    for (int k = 0; k < kSessions; ++k) {
        SessionStart start;
        // Session 0 starts 5000 * 6 hours (1250 days) ago and the last one 6 hours ago, so
        // insertion order is also time order. The cast comes first because the product reaches
        // 108,000,000,000, beyond 32 bits.
        start.startedUtcMs = now - static_cast<std::int64_t>(kSessions - k) * 6 * 3600 * 1000;  // four a day
        start.utcOffsetSeconds = 3600;
        start.settingsText = "300101100000000023100000110000";
        const std::int64_t id = store->insertSession(start, e).value_or(0);
        // Only the last session gets 1800 rows; the other 4999 get 20 each, which keeps building
        // the journal short.
        const int seconds = k == kSessions - 1 ? 1800 : 20;  // the newest is shown: a full half hour
        for (int n = 1; n <= seconds; ++n) {
            SecondValues v;
            v.sampleIndex = n;
            v.hasLevel = true;
            // Stays within 30 to 99, so level200 below runs from 50 to 119.
            v.level100 = 30 + (n * 7 + k) % 70;
            v.level200 = v.level100 + 20;
            v.sinking = n % 40;
            v.distraction = n % 30;
            for (auto& r : v.bandRatio) r = 0.3F;
            store->insertSecond(id, n, 0, v, e);
        }
        // Older sessions pass 1200 to 2399 here, not their 20 rows: k = 1 gives 1201.
        store->addSeconds(id, k == kSessions - 1 ? 1800 : 1200 + k % 1200, e);
        SessionEnd end;
        end.reason = EndReason::Stop;
        end.sessionSeconds = seconds;
        end.meanLevel100 = 40 + k % 50;
        end.meanLevel200 = 60 + k % 90;
        end.meditationSeconds = 300 + k % 900;
        end.advice = "Pay more attention to the distractions of the mind.";
        store->finishSession(id, end, start.startedUtcMs + 1800000, e);
    }
    return store->commit(e) ? file : std::filesystem::path();
}

void BM_OpenJournalWindow5000Sessions(benchmark::State& state) {
    // mkdtemp replaces the six X in place, so the pattern must be a writable string.
    std::string pattern = (std::filesystem::temp_directory_path() / "stillpoint-journal-bench-XXXXXX").string();
    const std::filesystem::path dir = ::mkdtemp(pattern.data()) != nullptr ? pattern : std::string();
    const auto file = makeJournal(dir);
    if (file.empty()) {
        state.SkipWithError("cannot make the journal");
        return;
    }
    for (auto _ : state) {
        auto* window = new stillpoint::JournalWindow(QString::fromStdString(file.string()));
        window->resize(1366, 900);
        window->show();
        // show() leaves the painting to the event loop, so without this call the timing would miss
        // it.
        QApplication::processEvents();  // lays out and paints
        benchmark::DoNotOptimize(window->chartView()->lastResult());
        // The row check, the deletion and the events it leaves behind stay outside the measured
        // time.
        state.PauseTiming();
        if (window->sessions().rowCount() != kSessions) state.SkipWithError("not every session is listed");
        delete window;
        QApplication::processEvents();
        state.ResumeTiming();
    }
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
}
// The fixed count spares the library's trial runs, each of which would build the journal again.
BENCHMARK(BM_OpenJournalWindow5000Sessions)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace

int main(int argc, char** argv) {
    // Must precede QApplication, which picks its platform plugin when constructed; a value already
    // set is kept.
    if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
