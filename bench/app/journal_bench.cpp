// The practice journal, as the program's threads feel it:
//   - the caller's cost of handing the writer one counted second (the dispatcher thread), against a
//     baseline of copying the same record into a vector under a lock (the least any hand-over costs);
//   - the caller's cost of one raw sample (the packet reader thread, one call per sample);
//   In the program the writer empties its queue every two seconds, so the queue never grows beyond
//   a few seconds of records; the loops let the writer do the same every 1000 calls (outside the
//   timing) instead of growing one queue of millions of records.
//   - the caller's cost of ending a 3-hour session (10800 seconds and 5.5 million raw samples
//     written while it ran); the counter writer_ms is how long the writer thread then needs to
//     commit the end (not the caller's time);
//   - exporting a one-hour session to EDF+ (goal: under 1 s).
// Everything runs against a real journal file in a temporary folder.
//
//   build/bin/journal_bench --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <mutex>
#include <vector>

#include <benchmark/benchmark.h>

#include "journal_export.h"
#include "journal_store.h"
#include "journal_writer.h"

namespace {

using namespace stillpoint::journal;

struct TempFolder {
    TempFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "stillpoint-journal-bench-XXXXXX").string();
        path = ::mkdtemp(pattern.data()) != nullptr ? pattern : std::string();
    }
    ~TempFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
    std::filesystem::path path;
};

SecondValues someSecond(int n) {
    SecondValues v;
    v.sampleIndex = n;
    v.hasLevel = true;
    v.level100 = 40 + n % 60;
    v.level200 = 40 + n % 160;
    v.distraction = n % 100;
    v.sinking = n % 50;
    for (int b = 0; b < kBandCount; ++b) {
        v.bandPower[static_cast<std::size_t>(b)] = static_cast<float>(1000 + 37 * b + n % 100);
        v.bandRatio[static_cast<std::size_t>(b)] = 0.1F + 0.05F * static_cast<float>(b);
    }
    return v;
}

void BM_HandOverBaseline(benchmark::State& state) {
    std::mutex mutex;
    std::vector<SecondValues> queue;
    queue.reserve(1 << 20);
    int n = 0;
    for (auto _ : state) {
        const SecondValues v = someSecond(++n);
        std::lock_guard lock(mutex);
        queue.push_back(v);
        if (queue.size() == queue.capacity()) queue.clear();
    }
}
BENCHMARK(BM_HandOverBaseline);

void BM_AddSecond(benchmark::State& state) {
    TempFolder dir;
    Writer writer(dir.path / kJournalFileName, nullptr);
    writer.beginSession(SessionStart::now("300101100000000023100000110000"));
    int n = 0;
    for (auto _ : state) {
        writer.addSecond(someSecond(++n));
        if (n % 1000 == 0) {
            state.PauseTiming();
            writer.flush();
            state.ResumeTiming();
        }
    }
    writer.endSession(SessionEnd{});
    writer.stop();
}
BENCHMARK(BM_AddSecond);

void BM_AddRawSample(benchmark::State& state) {
    TempFolder dir;
    Writer writer(dir.path / kJournalFileName, nullptr);
    writer.beginSession(SessionStart::now("300101100000000023100000110000"));
    std::int16_t sample = 0;
    int n = 0;
    for (auto _ : state) {
        ++sample;
        writer.addRawSamples(&sample, 1);
        if (++n % (10 * kRawSampleRate) == 0) {
            state.PauseTiming();
            writer.flush();
            state.ResumeTiming();
        }
    }
    writer.endSession(SessionEnd{});
    writer.stop();
}
BENCHMARK(BM_AddRawSample);

void BM_EndThreeHourSession(benchmark::State& state) {
    TempFolder dir;
    Writer writer(dir.path / kJournalFileName, nullptr);
    constexpr int kSeconds = 3 * 3600;
    std::vector<std::int16_t> second(kRawSampleRate);
    for (int i = 0; i < kRawSampleRate; ++i) second[static_cast<std::size_t>(i)] = static_cast<std::int16_t>(i * 13);
    double writerMs = 0.0;
    for (auto _ : state) {
        writer.beginSession(SessionStart::now("300101100000000023100000110000"));
        for (int n = 1; n <= kSeconds; ++n) {
            writer.addSecond(someSecond(n));
            writer.addRawSamples(second.data(), second.size());
            if (n % 600 == 0) writer.flush();  // written as the session runs
        }
        writer.flush();
        SessionEnd end;
        end.reason = EndReason::Stop;
        end.sessionSeconds = kSeconds;
        end.advice = "The duration of continuous practice of correct shamatha is approximately 3 months.";

        const auto t0 = std::chrono::steady_clock::now();
        writer.endSession(end);  // the caller's whole cost
        const auto t1 = std::chrono::steady_clock::now();
        writer.flush();
        const auto t2 = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
        writerMs += std::chrono::duration<double, std::milli>(t2 - t1).count();
    }
    state.counters["writer_ms"] = benchmark::Counter(writerMs, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_EndThreeHourSession)->Iterations(3)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_ExportEdfOneHour(benchmark::State& state) {
    TempFolder dir;
    const auto file = dir.path / kJournalFileName;
    Error e;
    auto store = Store::open(file, Store::Mode::Write, e);
    if (!store || !store->begin(e)) {
        state.SkipWithError(e.message.c_str());
        return;
    }
    const std::int64_t id = store->insertSession(SessionStart::now("300101100000000023100000110000"), e).value_or(0);
    std::vector<std::int16_t> second(kRawSampleRate);
    for (int b = 0; b < 3600; ++b) {
        for (int i = 0; i < kRawSampleRate; ++i) second[static_cast<std::size_t>(i)] = static_cast<std::int16_t>(b + i);
        store->insertSecond(id, b + 1, static_cast<std::int64_t>(b) * kRawSampleRate, someSecond(b + 1), e);
        store->insertRawBlock(id, b, second.data(), second.size(), e);
    }
    for (int k = 0; k < 20; ++k) {
        store->insertEvent(id, {k % 2 ? EventKind::Resume : EventKind::Pause, 0, k * 100, k * 51200}, e);
    }
    SessionEnd end;
    store->finishSession(id, end, nowUtcMs(), e);
    if (!store->commit(e)) {
        state.SkipWithError(e.message.c_str());
        return;
    }
    const auto out = dir.path / "session.edf";
    for (auto _ : state) {
        if (!exportEdf(*store, id, out, e)) state.SkipWithError(e.message.c_str());
    }
    state.counters["MB"] = static_cast<double>(std::filesystem::file_size(out)) / 1e6;
}
BENCHMARK(BM_ExportEdfOneHour)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
