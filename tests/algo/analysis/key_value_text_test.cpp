/*
 * Pins down the rules of a small section and key text format, from lookup and number parsing to
 * edits that must match byte for byte. The functions take the text as an argument; edits return a
 * new text, or nothing when the change is refused or the section is absent. Most tests are tables
 * whose rows carry their own source line, which the trace prints when a row fails. Several rows
 * hold malformed headers, mixed line ends or zero bytes, because the results for those are part of
 * the rules too.
 */
#include "analysis/key_value_text.h"

#include <limits>
#include <optional>
#include <string>

#include <gtest/gtest.h>

namespace qmx::analysis_test {
using namespace qmx::analysis;

namespace {

using namespace std::string_literals;
using Text = std::optional<std::string>;

// An empty optional means the key was not found, which differs from a key with an empty value. A
// search that fails in one section goes on to a later section of the same name, and a line
// starting with '[' ends the body even if it is no complete header.
TEST(KeyValueText, FindsValuesByTheLineRules) {
    struct Row {
        int line;
        std::string text;
        std::string section;
        std::string key;
        Text value;
    };
    // Texts with zero bytes need the s suffix. A plain literal would be converted only up to its
    // first zero byte.
    const Row rows[] = {
        {__LINE__, "[a]\nk=v\n", "a", "k", "v"},
        {__LINE__, "[a]\nk=v", "a", "k", "v"},                    // no final line end
        {__LINE__, "[user-12]\nname=A\n", "user-1", "name", {}},  // names match whole
        {__LINE__, "[user-1]\nname=A\n", "user-12", "name", {}},
        {__LINE__, "[a]\n;k=v\nk=w\n", "a", "k", "w"},  // comment lines
        {__LINE__, "[a]\r\nk=v\r\n", "a", "k", "v"},    // CR LF
        {__LINE__, "[a]\rk=v\r", "a", "k", "v"},
        {__LINE__, "[a]\n\n\nk=v\n", "a", "k", "v"},  // empty lines
        {__LINE__, "[a]\nk= v \n", "a", "k", " v "},  // untrimmed
        {__LINE__, "[a]\nk=v=w\n", "a", "k", "v=w"},  // first '=' splits
        {__LINE__, "[a]\nk=\n", "a", "k", ""},
        {__LINE__, "[a]\nk =v\nkk=1\nk=2\n", "a", "k", "2"},          // keys match whole
        {__LINE__, "[a]\nk\nk=2\n", "a", "k", "2"},                   // a line without '='
        {__LINE__, "[a]   k=v\n", "a", "k", "v"},                     // body starts after the spaces
        {__LINE__, "[a]\nx=1\n[b]\nk=2\n", "a", "k", {}},             // body ends at the next header
        {__LINE__, "[a]\nx=1\n[b]\nk=2\n[a]\nk=3\n", "a", "k", "3"},  // later section of that name
        {__LINE__, "x[a]\nk=v\n", "a", "k", {}},                      // '[' inside a line is no header
        {__LINE__, " [a]\nk=v\n", "a", "k", {}},
        {__LINE__, "[a\nk=v\n", "a", "k", {}},  // the name runs to the next ']'
        {__LINE__, "[a]\n[k=v\n", "a", "k", {}},
        {__LINE__, "", "a", "k", {}},
        {__LINE__, "[a]\nk=v\0w\n"s, "a", "k", "v\0w"s},  // zero bytes are characters
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.line);
        EXPECT_EQ(getString(r.text, r.section, r.key, 1000), r.value);
    }
}

TEST(KeyValueText, CutsValuesToTheBufferLength) {
    const std::string text = "[a]\nname=" + std::string(200, 'n') + "\n";
    EXPECT_EQ(getString(text, "a", "name", 128), std::string(128, 'n'));
    // A length of 0 still finds the key and gives an empty string, not an empty optional.
    EXPECT_EQ(getString(text, "a", "name", 0), "");
}

// Reads an optional minus and the digits after it, and stops at the first other character. Without
// a digit the result is 0, so a leading plus or space also gives 0. Numbers out of range stop at
// the nearest limit and do not wrap around.
TEST(KeyValueText, ParsesLeadingDecimalNumbers) {
    struct Row {
        int line;
        std::string text;
        std::int32_t number;
    };
    constexpr auto kMax = std::numeric_limits<std::int32_t>::max();
    constexpr auto kMin = std::numeric_limits<std::int32_t>::min();
    const Row rows[] = {
        {__LINE__, "12cm", 12},
        {__LINE__, "-5", -5},
        {__LINE__, "x", 0},
        {__LINE__, "", 0},
        {__LINE__, "-", 0},
        {__LINE__, "+5", 0},
        {__LINE__, " 5", 0},
        {__LINE__, "007", 7},
        {__LINE__, "1-2", 1},
        {__LINE__, "2147483647", kMax},
        {__LINE__, "-2147483648", kMin},
        {__LINE__, "2147483648", kMax},
        {__LINE__, "-99999999999999999999", kMin},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.line);
        EXPECT_EQ(parseNumber(r.text), r.number);
    }
    // Only the first 31 characters of a value count.
    const std::string text = "[a]\nk=" + std::string(30, '0') + "12\n";
    // The value has 32 characters, 30 zeros and then 12. The cut after 31 drops the 2 and leaves
    // 1.
    EXPECT_EQ(getNumber(text, "a", "k"), 1);
    EXPECT_EQ(getNumber("[a]\nk=12cm\n", "a", "k"), 12);
    // A missing key gives no number at all, so a caller can tell it from a value that parses to 0.
    EXPECT_EQ(getNumber("[a]\nj=12\n", "a", "k"), std::nullopt);
}

TEST(KeyValueText, SetKeyWritesTheExactBytes) {
    struct Row {
        int line;
        std::string text;
        std::string section;
        std::string key;
        std::string value;
        Text result;
    };
    // A new section is added as a line end, the header and the key line. After a text that already
    // ends its last line this leaves a blank line, after junk it does not. A new key goes in as a
    // line end, the key line and another line end, before the header's own line end, which is
    // where the blank line after height=170 comes from.
    const Row rows[] = {
        // No such section: appended after a line end, or alone in an empty text.
        {__LINE__, "", "settings", "id", "7", "[settings]\nid=7\n"},
        {__LINE__, "[settings]\nid=7\n", "user-7", "name", "Ann", "[settings]\nid=7\n\n[user-7]\nname=Ann\n"},
        {__LINE__, "junk", "a", "k", "1", "junk\n[a]\nk=1\n"},
        {__LINE__, "[a", "a", "k", "1", "[a\n[a]\nk=1\n"},  // a truncated header takes no keys
        // No such key: inserted right after the header; the header's own line end follows it.
        {__LINE__, "[user-7]\nname=Ann\n", "user-7", "height", "170", "[user-7]\nheight=170\n\nname=Ann\n"},
        {__LINE__, "[a]  \nk=v\n", "a", "x", "1", "[a]  \nx=1\n\nk=v\n"},
        {__LINE__, "[a]", "a", "x", "1", "[a]\nx=1\n"},
        {__LINE__, "[a]\nx=1\n[b]\n[a]\nk=2\n", "a", "k", "3", "[a]\nx=1\n[b]\n[a]\nk=3\n"},
        // Key present: the value is replaced in place.
        {__LINE__, "[settings]\nid=7\n", "settings", "id", "-1", "[settings]\nid=-1\n"},
        {__LINE__, "[a]\r\nk=long value\r\nz=1\r\n", "a", "k", "s", "[a]\r\nk=s\r\nz=1\r\n"},
        {__LINE__, "[a]\nk=v\0w\n[b]\n\0"s, "b", "k", "1", "[a]\nk=v\0w\n[b]\nk=1\n\n\0"s},
        // Refused.
        {__LINE__, "[a]\n", "", "k", "1", {}},
        {__LINE__, "[a]\n", "a", "", "1", {}},
        {__LINE__, "[a]\n", "a", "k", "", {}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.line);
        // Compares whole texts, so a changed line end or a lost byte elsewhere in the file also
        // fails the row.
        EXPECT_EQ(setKey(r.text, r.section, r.key, r.value), r.result);
    }
}

TEST(KeyValueText, SetKeyRefusesResultsBeyondTheFileLimit) {
    const std::string head = "[a]\nk=";
    // Besides the value the text has 7 bytes: 6 in head and the final line end. The value is sized
    // to fill the rest, so the text has exactly the largest size allowed.
    const std::string fits = head + std::string(kMaxTextBytes - head.size() - 1, 'x') + "\n";
    ASSERT_EQ(fits.size(), kMaxTextBytes);
    // Replacing the value with one of equal length stays at the limit and is accepted. A refusal
    // would become an empty string of size 0 and fail the comparison.
    EXPECT_EQ(setKey(fits, "a", "k", std::string(kMaxTextBytes - head.size() - 1, 'y')).value_or("").size(),
              kMaxTextBytes);
    EXPECT_EQ(setKey(fits, "a", "k", std::string(kMaxTextBytes - head.size(), 'y')), std::nullopt);
    // Adding the key needs 5 more bytes and adding section b needs 9, so a text that is already
    // full takes neither.
    EXPECT_EQ(setKey(fits, "a", "j", "1"), std::nullopt);
    EXPECT_EQ(setKey(fits, "b", "j", "1"), std::nullopt);
}

// The cut runs from the header to the next header or the end of the text, blank lines between
// included. Without a section of exactly that name the result is empty, not an unchanged copy.
TEST(KeyValueText, RemoveSectionCutsUpToTheNextHeader) {
    struct Row {
        int line;
        std::string text;
        std::string section;
        Text result;
    };
    const Row rows[] = {
        {__LINE__, "[a]\nk=1\n[b]\nk=2\n\n[c]\n", "b", "[a]\nk=1\n[c]\n"},
        {__LINE__, "[a]\nk=1\n[b]\nk=2\n", "b", "[a]\nk=1\n"},
        {__LINE__, "[a]\nk=1\n[b]\nk=2\n", "a", "[b]\nk=2\n"},
        {__LINE__, "[a]\n[a]\nk=2\n", "a", "[a]\nk=2\n"},  // the first of two
        {__LINE__, "[user-12]\nk=1\n", "user-1", {}},
        {__LINE__, "", "a", {}},
    };
    // Only one section goes per call: a text with two sections named a still has the second
    // afterwards.
    for (const Row& r : rows) {
        SCOPED_TRACE(r.line);
        EXPECT_EQ(removeSection(r.text, r.section), r.result);
    }
}

TEST(KeyValueText, ListsSectionNamesInFileOrder) {
    // Only a '[' at the very start of a line opens a header, so the names after a semicolon, a
    // space or a letter are left out. A lone CR ends a line as well, an empty name is listed, and
    // the unclosed last header counts with the text up to the end.
    EXPECT_EQ(sectionNames("[settings]\nid=1\n\n[user-3]\n;[x]\n [y]\nz[w]\n[user-1]\r[]\n[open"),
              (std::vector<std::string>{"settings", "user-3", "user-1", "", "open"}));
    EXPECT_TRUE(sectionNames("no headers\n").empty());
}

}  // namespace
}  // namespace qmx::analysis_test
