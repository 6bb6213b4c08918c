// The exports read back by readers that share no code with the writers: the CSV by a plain field
// split and strtod, the EDF+ by EDFlib's reading side and by MNE-Python.
#include <edflib.h>

#include <clocale>
#include <cmath>
#include <locale>
#include <sstream>

#include <gtest/gtest.h>

#include "child_process.h"
#include "journal_export.h"
#include "journal_store.h"
#include "journal_test_support.h"

namespace stillpoint::journal_test {
using namespace stillpoint::journal;

namespace {

using test_support::TempFolder;

// A trailing comma needs its own step because getline yields nothing after the last separator:
// "7,," gives "7" and "" from the loop, and the check on the last character adds the third, empty
// field. An empty line gives no fields. Quotes have no meaning here, so a field must not contain a
// comma.
std::vector<std::string> splitFields(const std::string& line) {
    std::vector<std::string> fields;
    std::string field;
    std::istringstream in(line);
    while (std::getline(in, field, ',')) fields.push_back(field);
    if (!line.empty() && line.back() == ',') fields.emplace_back();
    return fields;
}

// Each test gets a fresh folder and a journal holding one finished session, stored in `id`. The
// raw signal is half a second longer than the 20 counted seconds, so the exports meet an
// incomplete last block.
struct ExportFixture : ::testing::Test {
    TempFolder dir;
    std::unique_ptr<Store> store;
    std::int64_t id = 0;
    std::vector<std::int16_t> signal;
    static constexpr int kSeconds = 20;
    // Pause after 5 s of signal, resume at 8.5 s, EEG signal lost at 12 s, back at 13 s.
    const std::vector<StoredEvent> events = {
        {EventKind::Pause, kSomeMorningUtcMs + 5000, 5, 5 * 512},
        {EventKind::Resume, kSomeMorningUtcMs + 8500, 5, 8 * 512 + 256},
        {EventKind::EegSignalLost, kSomeMorningUtcMs + 12000, 9, 12 * 512},
        {EventKind::SignalResumed, kSomeMorningUtcMs + 13000, 9, 13 * 512},
    };

    void SetUp() override {
        Error e;
        store = Store::open(dir / kJournalFileName, Store::Mode::Write, e);
        ASSERT_TRUE(store) << e.message;
        // Everything below, from the session row to its end values, goes into one transaction. It
        // is committed at the end of SetUp, which lets a test call begin() again for its own
        // additions.
        ASSERT_TRUE(store->begin(e));
        id = store->insertSession(startAt(kSomeMorningUtcMs, 3600), e).value_or(0);
        for (int n = 1; n <= kSeconds; ++n) {
            // The fourth argument is the second's first raw sample: second 1 starts at 0, second 2
            // at 512 and second 20 at 9728.
            ASSERT_TRUE(store->insertSecond(id, n, (n - 1) * 512, secondNumber(n), e));
        }
        ASSERT_TRUE(store->addSeconds(id, kSeconds, e));
        // 20.5 seconds of a 10 Hz sine of 4000 counts plus the extremes of the 16-bit range.
        signal.resize(20 * 512 + 256);
        // At 512 samples a second a 10 Hz period takes 51.2 samples, so the values do not simply
        // repeat from block to block.
        for (std::size_t i = 0; i < signal.size(); ++i) {
            signal[i] = static_cast<std::int16_t>(
                std::lround(4000.0 * std::sin(2.0 * M_PI * 10.0 * static_cast<double>(i) / 512.0)));
        }
        // These two samples replace the sine's values and prove that neither end of the range is
        // clipped or wrapped on export.
        signal[100] = -32768;
        signal[101] = 32767;
        // Blocks are numbered from 0 and hold 512 samples each. The 10496 samples make 20 full
        // blocks, and block 20 gets the remaining 256 through the min().
        for (std::size_t b = 0; b * 512 < signal.size(); ++b) {
            const std::size_t n = std::min<std::size_t>(512, signal.size() - b * 512);
            ASSERT_TRUE(store->insertRawBlock(id, static_cast<std::int64_t>(b), signal.data() + b * 512, n, e));
        }
        for (const StoredEvent& ev : events) ASSERT_TRUE(store->insertEvent(id, ev, e));
        ASSERT_TRUE(store->finishSession(id, endValues(EndReason::Stop, kSeconds), kSomeMorningUtcMs + 20500, e));
        ASSERT_TRUE(store->commit(e));
    }
};

using JournalCsvExport = ExportFixture;

// With this locale a stream would print 1001 as "1.001" and 0.051 as "0,051". The first would be
// read back as a wrong number and the second would split into two fields.
TEST_F(JournalCsvExport, HeaderThenOneRowPerSecondWithDotDecimalsWhateverTheLocale) {
    // A locale whose decimal mark is a comma, for every stream the program might use.
    struct CommaDecimals : std::numpunct<char> {
        char do_decimal_point() const override { return ','; }
        char do_thousands_sep() const override { return '.'; }
        std::string do_grouping() const override { return "\3"; }
    };
    // The locale takes ownership of the facet, so nothing here deletes it. global() returns the
    // locale that was in force, which is needed to put it back.
    const std::locale previous = std::locale::global(std::locale(std::locale::classic(), new CommaDecimals));
    const auto out = dir / "session.csv";
    Error e;
    const bool ok = exportCsv(*store, id, out, e);
    // The old locale is restored before the first assertion, because a failed ASSERT leaves the
    // test at once and the comma locale would then stay for later tests.
    std::locale::global(previous);
    ASSERT_TRUE(ok) << e.message;

    std::istringstream text(fileBytes(out));
    std::string line;
    ASSERT_TRUE(std::getline(text, line));
    EXPECT_EQ(line,
              "second,sample_index,level100,level200,distraction,sinking,poor_signal,"
              "delta_power,theta_power,alpha1_power,alpha2_power,beta1_power,beta2_power,gamma1_power,gamma2_power,"
              "delta_ratio,theta_ratio,alpha1_ratio,alpha2_ratio,beta1_ratio,beta2_ratio,gamma1_ratio,gamma2_ratio");
    int rows = 0;
    // The row count doubles as the number of the second, so secondNumber(rows) rebuilds exactly
    // what SetUp stored for that row.
    while (std::getline(text, line)) {
        ++rows;
        SCOPED_TRACE(line);
        const SecondValues want = secondNumber(rows);
        const auto f = splitFields(line);
        // 7 leading columns, 8 powers and 8 ratios make 23. This must stop the test on failure,
        // since the fields are indexed up to 22 below.
        ASSERT_EQ(f.size(), 23U);
        EXPECT_EQ(f[0], std::to_string(rows));
        EXPECT_EQ(f[1], std::to_string(want.sampleIndex));
        // Of the 20 seconds, 7 and 14 have no level; their four level columns must be present but
        // empty, not zero.
        if (want.hasLevel) {
            EXPECT_EQ(f[2], std::to_string(want.level100));
            EXPECT_EQ(f[3], std::to_string(want.level200));
            EXPECT_EQ(f[4], std::to_string(want.distraction));
            EXPECT_EQ(f[5], std::to_string(want.sinking));
        } else {
            EXPECT_EQ(f[2] + f[3] + f[4] + f[5], "");  // no level in this second
        }
        EXPECT_EQ(f[6], std::to_string(want.poorSignal));
        // Band b has its power in column 7 + b (7 to 14) and its ratio in column 15 + b (15 to
        // 22).
        for (int b = 0; b < kBandCount; ++b) {
            // The comparison is exact on purpose: the text must carry enough digits for strtof to
            // give back the same float.
            EXPECT_EQ(std::strtof(f[7 + b].c_str(), nullptr), want.bandPower[static_cast<std::size_t>(b)]);
            const std::string& ratio = f[15 + b];
            EXPECT_EQ(ratio.find_first_not_of("0123456789.e-"), std::string::npos) << ratio;
            EXPECT_EQ(std::strtof(ratio.c_str(), nullptr), want.bandRatio[static_cast<std::size_t>(b)]);
        }
    }
    // Without this count a file holding only the header would pass, as the loop would check
    // nothing.
    EXPECT_EQ(rows, kSeconds);
}

// The two refusals have different causes: a folder that does not exist, with the path named in the
// message, and a session id that is not in the journal. The second uses a writable path, so it can
// check that no file is left behind.
TEST_F(JournalCsvExport, AFileThatCannotBeWrittenIsReported) {
    Error e;
    EXPECT_FALSE(exportCsv(*store, id, dir / "no-such-folder" / "session.csv", e));
    EXPECT_EQ(e.problem, Problem::ExportFailed);
    EXPECT_NE(e.message.find("no-such-folder"), std::string::npos) << e.message;
    EXPECT_FALSE(exportCsv(*store, id + 99, dir / "session.csv", e));
    EXPECT_EQ(e.problem, Problem::NoSuchSession);
    EXPECT_FALSE(std::filesystem::exists(dir / "session.csv"));
}

using JournalEdfExport = ExportFixture;

TEST_F(JournalEdfExport, EdflibReadsOneChannelAt512HzInMicrovoltsWithTheSessionsTimesAndAnnotations) {
    const auto out = dir / "session.edf";
    Error e;
    ASSERT_TRUE(exportEdf(*store, id, out, e)) << e.message;

    edf_hdr_struct hdr{};
    // When opening fails, EDFlib puts its error code in `filetype`, which is why that field is
    // printed.
    ASSERT_EQ(edfopen_file_readonly(out.c_str(), &hdr, EDFLIB_READ_ALL_ANNOTATIONS), 0) << hdr.filetype;
    EXPECT_EQ(hdr.filetype, EDFLIB_FILETYPE_EDFPLUS);
    ASSERT_EQ(hdr.edfsignals, 1);
    const edf_param_struct& p = hdr.signalparam[0];
    EXPECT_EQ(p.smp_in_datarecord, 512);
    EXPECT_EQ(hdr.datarecord_duration, EDFLIB_TIME_DIMENSION);  // one second
    EXPECT_EQ(hdr.datarecords_in_file, 21);                     // 20.5 s, the last second filled
    EXPECT_EQ(hdr.file_duration, 21 * EDFLIB_TIME_DIMENSION);
    // The unit may come back padded with spaces, so only the part before the first space counts;
    // with no space, substr takes the whole text.
    EXPECT_EQ(std::string(p.physdimension).substr(0, std::string(p.physdimension).find(' ')), "uV");
    EXPECT_EQ(p.dig_min, -32768);
    EXPECT_EQ(p.dig_max, 32767);
    // One count is 0.2197265625 uV: -32768 counts give -7200 and 32767 give 7199.7803.
    EXPECT_NEAR(p.phys_min, -7200.0, 0.001);
    EXPECT_NEAR(p.phys_max, 7199.78, 0.001);
    // 2025-11-02 07:05:09.25 UTC at UTC+1.
    EXPECT_EQ(hdr.startdate_year, 2025);
    EXPECT_EQ(hdr.startdate_month, 11);
    EXPECT_EQ(hdr.startdate_day, 2);
    EXPECT_EQ(hdr.starttime_hour, 8);
    EXPECT_EQ(hdr.starttime_minute, 5);
    EXPECT_EQ(hdr.starttime_second, 9);
    // EDFlib counts in units of 100 ns, so the 0.25 s of the start time is 2500000.
    EXPECT_EQ(hdr.starttime_subsecond, 2500000);

    std::vector<int> digital(signal.size());
    // Only the 10496 stored samples are read. The file holds 21 * 512 = 10752, and the 256 that
    // fill the last record are not compared.
    ASSERT_EQ(edfread_digital_samples(hdr.handle, 0, static_cast<int>(digital.size()), digital.data()),
              static_cast<int>(digital.size()));
    for (std::size_t i = 0; i < signal.size(); ++i) ASSERT_EQ(digital[i], signal[i]) << i;
    // Both read functions advance the same position in the signal, so without the rewind the
    // physical values would start where the digital ones stopped.
    edfrewind(hdr.handle, 0);
    std::vector<double> physical(signal.size());
    ASSERT_EQ(edfread_physical_samples(hdr.handle, 0, static_cast<int>(physical.size()), physical.data()),
              static_cast<int>(physical.size()));
    for (std::size_t i = 0; i < signal.size(); ++i) {
        ASSERT_NEAR(physical[i], signal[i] * 0.2197265625, 0.002) << i;  // 1.8 V / 4096 / 2000 per count
    }

    struct Want {
        long long onset;  // 100 ns units
        const char* text;
    };
    // Resume sits at raw sample 4352, and 4352 / 512 = 8.5 s gives 85000000; its clock time of
    // 8500 ms agrees. The start and end entries are not among the stored events: the export adds
    // them, the end at 20.5 s.
    const Want want[] = {{0, "Session start"},          {50000000, "Pause"},
                         {85000000, "Resume"},          {120000000, "EEG signal lost"},
                         {130000000, "Signal resumed"}, {205000000, "Session end (Stop)"}};
    ASSERT_EQ(hdr.annotations_in_file, static_cast<long long>(std::size(want)));
    for (std::size_t i = 0; i < std::size(want); ++i) {
        edf_annotation_struct a{};
        ASSERT_EQ(edf_get_annotation(hdr.handle, static_cast<int>(i), &a), 0);
        EXPECT_EQ(a.onset, want[i].onset) << i;
        EXPECT_STREQ(a.annotation, want[i].text);
    }
    edfclose_file(hdr.handle);
}

// The second session has a start but no raw blocks, and its refusal must not leave a file. The
// last case uses the full session, so only the folder can be the reason for failing.
TEST_F(JournalEdfExport, ASessionWithoutRawSamplesHasNothingToExport) {
    Error e;
    ASSERT_TRUE(store->begin(e));
    const std::int64_t empty = store->insertSession(startAt(kSomeMorningUtcMs), e).value_or(0);
    ASSERT_TRUE(store->commit(e));
    const auto out = dir / "empty.edf";
    EXPECT_FALSE(exportEdf(*store, empty, out, e));
    EXPECT_EQ(e.problem, Problem::NothingToExport);
    EXPECT_FALSE(std::filesystem::exists(out));
    EXPECT_FALSE(exportEdf(*store, id, dir / "no-such-folder" / "x.edf", e));
    EXPECT_EQ(e.problem, Problem::ExportFailed);
}

// The events lie 100 samples apart, about five in each second, up to sample 5900 or 11.5 s. Their
// clock time is 0, so only the raw offset gives a usable position.
TEST_F(JournalEdfExport, ManyEventsInAShortSessionAreAllAnnotated) {
    Error e;
    ASSERT_TRUE(store->begin(e));
    for (int k = 0; k < 60; ++k) {
        ASSERT_TRUE(store->insertEvent(id, {k % 2 ? EventKind::Resume : EventKind::Pause, 0, 0, k * 100}, e));
    }
    ASSERT_TRUE(store->commit(e));
    const auto out = dir / "busy.edf";
    ASSERT_TRUE(exportEdf(*store, id, out, e)) << e.message;
    edf_hdr_struct hdr{};
    ASSERT_EQ(edfopen_file_readonly(out.c_str(), &hdr, EDFLIB_READ_ALL_ANNOTATIONS), 0);
    // 4 events from the fixture, 60 from here and the start and end entries make 66, far more than
    // the 21 data records of the file.
    EXPECT_EQ(hdr.annotations_in_file, static_cast<long long>(events.size() + 60 + 2));
    edfclose_file(hdr.handle);
}

// MNE-Python, the reader most EEG users script with.
TEST_F(JournalEdfExport, MnePythonReadsDurationRateValuesAndAnnotations) {
    const auto out = dir / "session.edf";
    Error e;
    ASSERT_TRUE(exportEdf(*store, id, out, e)) << e.message;
    // The script gets the file, the duration in seconds, the rate and two raw values to expect:
    // sample 100 is the extreme -32768, and sample 300 is an ordinary point of the sine, about
    // -3092.
    const test_support::Finished run =
        test_support::runToEnd(STILLPOINT_JOURNAL_PYTHON,
                               {.arguments = {STILLPOINT_JOURNAL_MNE_SCRIPT, out.string(), "21", "512",
                                              std::to_string(signal[100]), std::to_string(signal[300])}},
                               std::chrono::seconds(240));
    const std::string output = run.output + run.errors;
    ASSERT_TRUE(run.status >= 0 && run.status < 128) << output;
    // Status 77 must be handled before the comparison with 0, otherwise a machine without
    // MNE-Python would fail instead of skipping.
    if (run.status == 77) {
        GTEST_SKIP() << "MNE-Python is not installed (scripts/setup.sh installs python3-mne): " << output;
    }
    EXPECT_EQ(run.status, 0) << output;
}

}  // namespace
}  // namespace stillpoint::journal_test
