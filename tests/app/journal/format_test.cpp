// The journal's texts without widgets: dates, times, durations and offsets for every value a
// journal can hold (a hand-edited one too), and a stored session's statistics as the journal
// window shows them.
#include <cstdint>

#include <gtest/gtest.h>

#include "journal_format.h"
#include "journal_statistics.h"
#include "journal_test_support.h"

namespace stillpoint::journal_test {
using namespace stillpoint::journal;

namespace {

// What a moment outside the years 0 to 9999 shows (the question marks escaped: no trigraphs).
constexpr const char* kNoDate = "?\?\?\?-\?\?-\?\?";
constexpr const char* kNoUtc = "?\?\?\?-\?\?-\?\?T??:??:??Z";

// Moments before 1970 must round down, not towards zero: -1 ms is still 23:59:59 of 1969, and
// -1001 ms is 23:59:58. The rows with the limits of the integer types check that adding the
// offset, or dropping its sign, does not overflow.
TEST(JournalFormat, EveryStoredValueHasAText) {
    struct Row {
        // The row's own source line, shown by SCOPED_TRACE, so that a failure points at the row
        // and not at the shared loop.
        int line;
        std::int64_t utcMs;
        std::int32_t offset;
        const char* date;
        const char* time;
        const char* utc;
        const char* offsetText;
    };
    // The offset moves only the local texts: moment 0 at -19800 s (5 h 30 min) is 18:30 on the day
    // before, while its UTC text stays at midnight. INT32_MAX seconds are 596523 h 14 min 7 s, and
    // the offset text drops the seconds.
    const Row rows[] = {
        {__LINE__, 1762067109250, 3600, "2025-11-02", "08:05:09", "2025-11-02T07:05:09Z", "UTC+01:00"},
        {__LINE__, 0, -19800, "1969-12-31", "18:30:00", "1970-01-01T00:00:00Z", "UTC-05:30"},
        {__LINE__, -1, 0, "1969-12-31", "23:59:59", "1969-12-31T23:59:59Z", "UTC+00:00"},
        {__LINE__, -1000, 0, "1969-12-31", "23:59:59", "1969-12-31T23:59:59Z", "UTC+00:00"},
        {__LINE__, -1001, 0, "1969-12-31", "23:59:58", "1969-12-31T23:59:58Z", "UTC+00:00"},
        {__LINE__, INT64_MIN, INT32_MIN, kNoDate, "??:??:??", kNoUtc, "UTC-596523:14"},
        {__LINE__, INT64_MAX, INT32_MAX, kNoDate, "??:??:??", kNoUtc, "UTC+596523:14"},
        {__LINE__, INT64_MIN, INT32_MAX, kNoDate, "??:??:??", kNoUtc, "UTC+596523:14"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.line);
        EXPECT_EQ(localDateText(row.utcMs, row.offset), row.date);
        EXPECT_EQ(localTimeText(row.utcMs, row.offset), row.time);
        EXPECT_EQ(utcText(row.utcMs), row.utc);
        EXPECT_EQ(offsetText(row.offset), row.offsetText);
    }
    // Hours appear only from 3600 seconds on, minutes are then padded to two digits, and a
    // negative duration shows as zero.
    const struct {
        std::int64_t seconds;
        const char* text;
    } durations[] = {{0, "0:00"},
                     {59, "0:59"},
                     {3599, "59:59"},
                     {3600, "1:00:00"},
                     {-5, "0:00"},
                     {INT64_MIN, "0:00"},
                     {INT32_MAX, "596523:14:07"},
                     {INT64_MAX, "2562047788015215:30:07"}};
    for (const auto& d : durations) EXPECT_EQ(durationText(d.seconds), d.text) << d.seconds;
}

// The same record is shown in both scales: the flag of sessionStatistics picks the values up to
// 100 when false and those up to 200 when true.
TEST(JournalStatistics, ASessionWithEndValuesInEitherScale) {
    SessionRecord record;
    record.summary.startedUtcMs = kSomeMorningUtcMs;
    record.summary.utcOffsetSeconds = 3600;
    record.summary.seconds = 600;
    record.summary.ended = EndReason::StopRule;
    SessionEnd end = endValues(EndReason::StopRule, 600);
    // These replace the generated values for band 2 (0.21, 2007 and 18011); 0.456 also shows the
    // rounding to two decimals, "0.46".
    end.bandMeanRatio[2] = 0.456F;
    end.bandMeanPower[2] = 2500;
    end.bandMaxPower[2] = 9000;
    // The record gets a copy, so `end` still holds the expected texts after the record's status is
    // cleared below.
    record.end = end;

    const SessionStatistics hundred = sessionStatistics(record, false);
    EXPECT_EQ(hundred.title, "2025-11-02 08:05:09, 10:00, ended: Stop rule");
    EXPECT_TRUE(hundred.note.empty());
    // Nine fixed rows come first, then one per band, so band b is at index 9 + b. The test must
    // stop here if the count is wrong, as the rows are indexed next.
    ASSERT_EQ(hundred.rows.size(), 9U + kBandCount);
    EXPECT_EQ(hundred.rows[0], (StatisticsRow{"Session time:", {"10:00"}}));
    EXPECT_EQ(hundred.rows[4], (StatisticsRow{"MST \u226550 / 70 / 80:", {"0:50", "0:30", "0:20"}}));
    EXPECT_EQ(hundred.rows[6], (StatisticsRow{"Shamatha (mean, max):", {"63/100", "100"}}));
    EXPECT_EQ(hundred.rows[7], (StatisticsRow{"Distractions (mean, max):", {"12/100", "77"}}));
    EXPECT_EQ(hundred.rows[9 + 2], (StatisticsRow{"Alpha1 (ratio, mean, max):", {"0.46", "2500", "9000"}}));
    const SessionStatistics twoHundred = sessionStatistics(record, true);
    EXPECT_EQ(twoHundred.rows[6], (StatisticsRow{"Shamatha (mean, max):", {"71/200", "188"}}));

    EXPECT_EQ(sessionAdvice(record), end.status + "\n\n" + end.advice);
    // With no status the blank line between the two texts must go as well.
    record.end->status.clear();
    EXPECT_EQ(sessionAdvice(record), end.advice);
}

// `end` is never set in this record. An empty `ended` stands for a session still being written;
// both cases give the same note, no rows and no advice, and differ only in the title.
TEST(JournalStatistics, ASessionWithoutEndValuesSaysWhy) {
    SessionRecord record;
    record.summary.startedUtcMs = kSomeMorningUtcMs;
    record.summary.utcOffsetSeconds = 3600;
    record.summary.seconds = 90;
    for (const std::optional<EndReason> ended :
         {std::optional<EndReason>(EndReason::Interrupted), std::optional<EndReason>()}) {
        record.summary.ended = ended;
        const SessionStatistics stats = sessionStatistics(record, false);
        EXPECT_EQ(stats.title,
                  std::string("2025-11-02 08:05:09, 1:30, ended: ") + (ended ? "Interrupted" : "(being written)"));
        EXPECT_TRUE(stats.rows.empty());
        EXPECT_EQ(stats.note, "No end values: the session did not end normally.");
        EXPECT_EQ(sessionAdvice(record), "");
    }
}

}  // namespace
}  // namespace stillpoint::journal_test
