// Journals edited by hand or damaged on disk: the fuzzer's bytes become values (numbers, texts,
// blobs, NULL) written into the columns of a real journal, and its layout version and mark; then
// every reader, both exports and the command-line tool run on it. They must answer or refuse,
// never crash or read out of bounds. The same bytes also make command lines for the tool.
#include <fuzzer/FuzzedDataProvider.h>
#include <stdlib.h>

#include <sqlite3.h>

#include <array>
#include <filesystem>
#include <sstream>

#include "journal_cli.h"
#include "journal_export.h"
#include "journal_store.h"
#include "temp_folder.h"

namespace {

using namespace stillpoint::journal;

struct Column {
    const char* table;
    const char* column;
};
constexpr std::array<Column, 18> kColumns = {{
    {"sessions", "started_utc_ms"},
    {"sessions", "utc_offset_s"},
    {"sessions", "settings"},
    {"sessions", "seconds"},
    {"sessions", "ended"},
    {"sessions", "mean_level100"},
    {"sessions", "advice"},
    {"sessions", "id"},
    {"session_bands", "band"},
    {"session_bands", "mean_ratio"},
    {"seconds", "sample_index"},
    {"seconds", "level100"},
    {"seconds", "delta_ratio"},
    {"seconds", "raw_offset"},
    {"raw_samples", "samples"},
    {"raw_samples", "block"},
    {"events", "kind"},
    {"events", "raw_offset"},
}};

// The fuzzer's own folder, removed when the process ends.
const std::filesystem::path& folder() {
    static const stillpoint::test_support::TempFolder dir("stillpoint-journal-fuzz");
    return dir.path();
}

// A journal with one finished session: seconds, samples, events and band means.
const std::filesystem::path& templateJournal() {
    static const std::filesystem::path file = [] {
        const auto path = folder() / "template.sqlite3";
        Error e;
        auto store = Store::open(path, Store::Mode::Write, e);
        store->begin(e);
        SessionStart start;
        start.startedUtcMs = 1762067109250;
        start.utcOffsetSeconds = 3600;
        start.settingsText = "300101100000000023100000110000";
        const std::int64_t id = store->insertSession(start, e).value_or(0);
        std::array<std::int16_t, 700> raw{};
        for (std::size_t i = 0; i < raw.size(); ++i) raw[i] = static_cast<std::int16_t>(i * 91);
        for (int n = 1; n <= 3; ++n) {
            SecondValues v;
            v.sampleIndex = n;
            v.hasLevel = true;
            v.level100 = 50;
            store->insertSecond(id, n, (n - 1) * 512, v, e);
        }
        store->addSeconds(id, 3, e);
        store->insertRawBlock(id, 0, raw.data(), 512, e);
        store->insertRawBlock(id, 1, raw.data() + 512, 188, e);
        store->insertEvent(id, {EventKind::Pause, 0, 1, 600}, e);
        store->finishSession(id, SessionEnd{}, start.startedUtcMs + 3000, e);
        store->commit(e);
        sqlite3_exec(store->connection(), "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr);
        return path;
    }();
    return file;
}

void bindValue(FuzzedDataProvider& in, sqlite3_stmt* s) {
    switch (in.ConsumeIntegralInRange<int>(0, 4)) {
        case 0: sqlite3_bind_int64(s, 1, in.ConsumeIntegral<std::int64_t>()); break;
        case 1: sqlite3_bind_double(s, 1, in.ConsumeFloatingPoint<double>()); break;
        case 2: {
            const std::string text = in.ConsumeRandomLengthString(64);
            sqlite3_bind_text(s, 1, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
            break;
        }
        case 3: {
            const std::string blob = in.ConsumeRandomLengthString(2100);
            sqlite3_bind_blob(s, 1, blob.data(), static_cast<int>(blob.size()), SQLITE_TRANSIENT);
            break;
        }
        default: sqlite3_bind_null(s, 1); break;
    }
}

void readEverything(const std::filesystem::path& file) {
    Error e;
    auto store = Store::open(file, Store::Mode::Read, e);
    if (!store) return;
    const auto list = store->listSessions(e);
    store->dailyStats(400, 1762067109250, 3600, e);
    if (!list) return;
    for (const SessionSummary& s : *list) {
        store->session(s.id, e);
        store->seconds(s.id, e);
        store->rawSamples(s.id, e);
        store->events(s.id, e);
        exportCsv(*store, s.id, folder() / "out.csv", e, Replace::Yes);
        exportEdf(*store, s.id, folder() / "out.edf", e, Replace::Yes);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    const auto work = folder() / "journal.sqlite3";
    std::error_code ignored;
    std::filesystem::remove(work.string() + "-wal", ignored);
    std::filesystem::remove(work.string() + "-shm", ignored);
    std::filesystem::copy_file(templateJournal(), work, std::filesystem::copy_options::overwrite_existing, ignored);

    sqlite3* db = nullptr;
    if (sqlite3_open(work.c_str(), &db) == SQLITE_OK) {
        // The edits need not survive a power cut: no syncs, one transaction.
        sqlite3_exec(db, "PRAGMA synchronous = OFF; BEGIN", nullptr, nullptr, nullptr);
        const int edits = in.ConsumeIntegralInRange<int>(0, 8);
        for (int k = 0; k < edits && in.remaining_bytes() > 0; ++k) {
            const Column& c = kColumns[in.ConsumeIntegralInRange<std::size_t>(0, kColumns.size() - 1)];
            const std::string sql = std::string("UPDATE ") + c.table + " SET " + c.column + " = ?";
            sqlite3_stmt* s = nullptr;
            if (sqlite3_prepare_v2(db, sql.c_str(), -1, &s, nullptr) == SQLITE_OK) {
                bindValue(in, s);
                sqlite3_step(s);
            }
            sqlite3_finalize(s);
        }
        if (in.ConsumeBool()) {
            const std::string pragma = "PRAGMA user_version = " + std::to_string(in.ConsumeIntegralInRange<int>(-3, 5));
            sqlite3_exec(db, pragma.c_str(), nullptr, nullptr, nullptr);
        }
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_close(db);
    }
    readEverything(work);

    // A command line from the rest of the bytes, on the same journal.
    std::vector<std::string> args = {"--journal", work.string()};
    while (in.remaining_bytes() > 0 && args.size() < 8) {
        std::string arg = in.ConsumeRandomLengthString(24);
        if (arg == "--journal") continue;  // only the journal above
        // Exports go to the fuzzer's own folder, never to a path the bytes name.
        if (args.back() == "--csv" || args.back() == "--edf") arg = (folder() / "cli.out").string();
        args.push_back(std::move(arg));
    }
    std::ostringstream out, err;
    runJournalCli(args, out, err, 1762067109250);
    return 0;
}
