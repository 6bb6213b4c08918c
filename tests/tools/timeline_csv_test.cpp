// The timeline file format: what is accepted, and a clear error with its line for everything else.

#include <gtest/gtest.h>

#include <string>

#include "timeline_csv.h"

namespace headsetsim::tools_test {
namespace {

// Text goes through parseTimeline, and the tests check that it gives either rows or one error, not
// both. Accepted text is compared field by field or as whole rows, and formatted rows must survive
// being read again. Refused text comes from a table of cases that pairs a text with the line and a
// part of the message it must produce. The header is spelled out here rather than taken from
// timelineHeader(), so a change to the format shows up as a failure.
const std::string kHeader = "poor_signal,attention,meditation,delta,theta,alpha1,alpha2,beta1,beta2,gamma1,gamma2";

TEST(TimelineCsvTest, ReadsRowsWithHeaderCommentsBlanksAndCrlf) {
    // This mixes both kinds of line end, header names in other letter case, and spaces or tabs
    // around fields, all of which must be accepted.
    const std::string text =
        "# worked example first\r\n"
        "\r\n"
        "Poor_Signal, ATTENTION ,meditation,delta,theta,alpha1,alpha2,beta1,beta2,gamma1,gamma2\r\n"
        "0,50,60,2500,900,3600,1600,700,700,300,200\r\n"
        "   # indented comment\n"
        "\t200 , 0 , 0 , -2 , 16777215 , 8388608 , 0 , 1 , 2 , 3 , 4\n"
        "255,255,255,0,0,0,0,0,0,0,0";  // no line end at the end
    const TimelineParse parsed = parseTimeline(text);
    ASSERT_FALSE(parsed.error) << parsed.error->message;
    ASSERT_EQ(parsed.rows.size(), 3u);
    EXPECT_EQ(parsed.rows[0], (SecondValues{0, 50, 60, {2500, 900, 3600, 1600, 700, 700, 300, 200}}));
    // Band powers may be negative or go above 8388607, so both the signed and the unsigned reading
    // of a 24-bit number fit.
    EXPECT_EQ(parsed.rows[1], (SecondValues{200, 0, 0, {-2, 16777215, 8388608, 0, 1, 2, 3, 4}}));
    // The last row must count even though its line is not ended.
    EXPECT_EQ(parsed.rows[2].poorSignal, 255);
}

TEST(TimelineCsvTest, HeaderIsOptional) {
    const TimelineParse parsed = parseTimeline("1,2,3,4,5,6,7,8,9,10,11\n");
    ASSERT_FALSE(parsed.error);
    EXPECT_EQ(parsed.rows.at(0), (SecondValues{1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}}));
}

TEST(TimelineCsvTest, FormattedRowsReadBackTheSame) {
    // The row includes both ends of the allowed power range, -8388608 and 16777215, where
    // formatting or reading would first go wrong.
    const SecondValues a{26, 1, 100, {-8388608, 16777215, 0, 1, 70000, 123456, 7, 8388607}};
    const SecondValues b{0, 0, 0, {}};
    const std::string text = timelineHeader() + "\n" + formatTimelineRow(a) + "\n" + formatTimelineRow(b) + "\n";
    const TimelineParse parsed = parseTimeline(text);
    ASSERT_FALSE(parsed.error);
    EXPECT_EQ(parsed.rows, (std::vector<SecondValues>{a, b}));
    EXPECT_EQ(timelineHeader(), kHeader);
}

TEST(TimelineCsvTest, RefusesBadTextNamingTheLine) {
    const std::string good = "0,50,60,2500,900,3600,1600,700,700,300,200\n";
    struct Case {
        // Holds __LINE__ of the table entry, so that a failure in the shared loop points to its
        // case.
        int sourceLine;
        std::string text;
        int line;
        std::string message;  // a part of the expected message
    };
    // The entry with the embedded NUL passes an explicit length, because a plain C string would
    // stop at that byte. The message must show the byte as '?'.
    const Case cases[] = {
        {__LINE__, "", 0, "no data rows"},
        {__LINE__, "# only comments\n\n", 0, "no data rows"},
        {__LINE__, kHeader + "\n", 0, "no data rows"},
        {__LINE__, good + "0,50,60,2500,900,3600,1600,700,700,300\n", 2, "expected 11 fields"},
        {__LINE__, good + good + "0,50,60,2500,900,3600,1600,700,700,300,200,5\n", 3, "found 12"},
        {__LINE__, "0,50,60,2500,900,3600,1600,700,700,300,200,1,2,3,4,5,6,7,8,9,10,11,12\n", 1, "expected 11 fields"},
        {__LINE__, "0,50,60,2500,,3600,1600,700,700,300,200\n", 1, "theta '' is not a whole number"},
        {__LINE__, "0,50,60,2500,9x,3600,1600,700,700,300,200\n", 1, "theta '9x' is not a whole number"},
        {__LINE__, "0,50,60,2500,1.5,3600,1600,700,700,300,200\n", 1, "theta '1.5' is not a whole number"},
        {__LINE__, "0,50,60,2500,+9,3600,1600,700,700,300,200\n", 1, "not a whole number"},
        {__LINE__, "0,50,60,2500,0x10,3600,1600,700,700,300,200\n", 1, "not a whole number"},
        {__LINE__, "0,50,60,25 00,900,3600,1600,700,700,300,200\n", 1, "delta '25 00'"},
        {__LINE__, "256,50,60,2500,900,3600,1600,700,700,300,200\n", 1, "poor_signal 256 is out of range 0..255"},
        {__LINE__, "0,-1,60,2500,900,3600,1600,700,700,300,200\n", 1, "attention -1 is out of range"},
        {__LINE__, "0,50,999999999999999999999,2500,900,3600,1600,700,700,300,200\n", 1, "meditation"},
        {__LINE__, "0,50,60,16777216,900,3600,1600,700,700,300,200\n", 1,
         "delta 16777216 is out of range -8388608..16777215"},
        {__LINE__, "0,50,60,2500,900,3600,1600,700,700,300,-8388609\n", 1, "gamma2 -8388609 is out of range"},
        {__LINE__, "time,poor_signal,attention,meditation,delta,theta,alpha1,alpha2,beta1,beta2,gamma1\n" + good, 1,
         "header must be " + kHeader},
        {__LINE__, "# c\npoor,attention,meditation,delta,theta,alpha1,alpha2,beta1,beta2,gamma1,gamma2\n", 2,
         "header must be"},
        {__LINE__, good + kHeader + "\n", 2, "the header may only come first"},
        {__LINE__, kHeader + "\n" + kHeader + "\n", 2, "the header may only come first"},
        {__LINE__, good + "\n\n# gap\nend\n", 5, "unexpected text 'end'"},
        {__LINE__, good + std::string("0,50,60,2500,900,\0,1600,700,700,300,200\n", 41), 2, "alpha1 '?' is not"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("case at line " + std::to_string(c.sourceLine));
        const TimelineParse parsed = parseTimeline(c.text);
        // This has to be an ASSERT, since the checks below dereference the error.
        ASSERT_TRUE(parsed.error);
        EXPECT_EQ(parsed.error->line, c.line);
        EXPECT_NE(parsed.error->message.find(c.message), std::string::npos) << parsed.error->message;
        EXPECT_EQ(parsed.error->message.find('\n'), std::string::npos);
        // Good rows read before the bad line must be dropped too, so a caller never gets half a
        // timeline.
        EXPECT_TRUE(parsed.rows.empty());
    }
}

TEST(TimelineCsvTest, RefusesMoreRowsThanTheLimit) {
    std::string text;
    const std::string row = "0,1,1,1,1,1,1,1,1,1,1\n";
    text.reserve(row.size() * (kMaxTimelineRows + 1));
    // The <= adds one row more than the limit allows.
    for (std::size_t i = 0; i <= kMaxTimelineRows; ++i) text += row;
    const TimelineParse parsed = parseTimeline(text);
    ASSERT_TRUE(parsed.error);
    // Without a header or comments, row and line numbers agree, so the error must name the first
    // row past the limit.
    EXPECT_EQ(parsed.error->line, static_cast<int>(kMaxTimelineRows) + 1);
    // Cutting off exactly one row leaves the largest timeline that is still accepted.
    text.resize(row.size() * kMaxTimelineRows);
    EXPECT_EQ(parseTimeline(text).rows.size(), kMaxTimelineRows);
}

}  // namespace
}  // namespace headsetsim::tools_test
