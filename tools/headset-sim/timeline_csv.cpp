/*
 * Turns timeline text into SecondValues rows and writes rows back in the same form. parseTimeline
 * walks the text line by line, cuts each content line into trimmed fields and hands them to
 * checkHeader or readRow. The fields are views into the caller's text, overwritten for each line
 * and not kept in the result. The first problem ends the parse. kFieldNames sets the column order
 * for the header check, the written header and the error messages alike.
 */
#include "timeline_csv.h"

#include <array>
#include <cctype>
#include <charconv>
#include <cstdint>

namespace headsetsim {
namespace {

// Three readings come first and the bands follow, so column i holds band i - 3. The eleven names
// below need kBandCount to be 8: a smaller count would not compile, a larger one would leave empty
// names at the end.
constexpr int kFieldCount = 3 + kBandCount;
constexpr std::array<std::string_view, kFieldCount> kFieldNames = {"poor_signal", "attention", "meditation", "delta",
                                                                   "theta",       "alpha1",    "alpha2",     "beta1",
                                                                   "beta2",       "gamma1",    "gamma2"};

bool isBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view trim(std::string_view s) {
    while (!s.empty() && isBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && isBlank(s.back())) s.remove_suffix(1);
    return s;
}

// Only `a` is lowered, so `b` must already be in lower case, as the entries of kFieldNames are.
bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != static_cast<unsigned char>(b[i])) return false;
    return true;
}

// Splits at commas into `fields` and returns the number of fields (more than fields.size() when there are
// too many to hold).
std::size_t splitFields(std::string_view line, std::array<std::string_view, kFieldCount + 1>& fields) {
    std::size_t count = 0;
    while (true) {
        const std::size_t comma = line.find(',');
        // The array has one slot more than a valid row, so twelve fields are still counted
        // exactly; a longer line gives 13.
        if (count == fields.size()) return count + 1;  // too many; the exact number does not matter
        // Without a comma, substr takes the whole rest. A comma at the end therefore adds an empty
        // field: "1,2," counts as three.
        fields[count++] = trim(line.substr(0, comma));
        if (comma == std::string_view::npos) return count;
        line.remove_prefix(comma + 1);
    }
}

// Keeps an error message short and on one line: at most 24 characters are shown, and an
// unprintable one such as a tab becomes '?'.
std::string quoted(std::string_view s) {
    constexpr std::size_t kShown = 24;
    std::string out = "'";
    for (char c : s.substr(0, kShown)) out += std::isprint(static_cast<unsigned char>(c)) ? c : '?';
    if (s.size() > kShown) out += "...";
    return out + "'";
}

std::string headerText() {
    std::string h;
    for (std::string_view name : kFieldNames) {
        if (!h.empty()) h += ',';
        h += name;
    }
    return h;
}

std::optional<TimelineError> checkHeader(int line, const std::array<std::string_view, kFieldCount + 1>& fields,
                                         std::size_t count) {
    // The count is compared first because slots past it may still hold fields of an earlier line.
    bool matches = count == kFieldCount;
    for (std::size_t i = 0; matches && i < kFieldCount; ++i) matches = equalsIgnoringCase(fields[i], kFieldNames[i]);
    if (matches) return std::nullopt;
    return TimelineError{line, "header must be " + headerText()};
}

std::optional<TimelineError> readRow(int line, const std::array<std::string_view, kFieldCount + 1>& fields,
                                     std::size_t count, SecondValues& row) {
    if (count != kFieldCount)
        return TimelineError{line, "expected " + std::to_string(kFieldCount) + " fields (" + headerText() +
                                       "), found " + std::to_string(count)};
    for (int i = 0; i < kFieldCount; ++i) {
        const std::string_view text = fields[i];
        std::int64_t value = 0;
        const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
        // from_chars stops at the first character it cannot use, so the end check is what refuses
        // "12.5" or "7x". A number too large for 64 bits sets `ec` and gets the same message.
        if (text.empty() || ec != std::errc() || end != text.data() + text.size())
            return TimelineError{line, std::string(kFieldNames[i]) + " " + quoted(text) + " is not a whole number"};
        // The range is checked on the 64-bit value before it is narrowed, so an attention of 256
        // is refused instead of wrapping to 0.
        const bool band = i >= 3;
        const std::int64_t low = band ? kBandPowerMin : 0;
        const std::int64_t high = band ? kBandPowerMax : 255;
        if (value < low || value > high)
            return TimelineError{line, std::string(kFieldNames[i]) + " " + std::string(text) + " is out of range " +
                                           std::to_string(low) + ".." + std::to_string(high)};
        if (i == 0)
            row.poorSignal = static_cast<std::uint8_t>(value);
        else if (i == 1)
            row.attention = static_cast<std::uint8_t>(value);
        else if (i == 2)
            row.meditation = static_cast<std::uint8_t>(value);
        else
            row.bandPower[i - 3] = static_cast<std::int32_t>(value);
    }
    return std::nullopt;
}

// Starts from a fresh result, which drops the rows read before the error.
TimelineParse refused(TimelineError error) {
    TimelineParse result;
    result.error = std::move(error);
    return result;
}

}  // namespace

TimelineParse parseTimeline(std::string_view text) {
    TimelineParse result;
    std::array<std::string_view, kFieldCount + 1> fields;
    // Stays true across empty lines and comments; the first header or data line clears it.
    bool headerAllowed = true;
    int lineNumber = 0;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        // npos must be handled apart: npos + 1 wraps to 0, nothing would be removed and the loop
        // would not end.
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        ++lineNumber;
        // trim does not count '\r' as blank, so without this the last field of a CRLF line would
        // not read as a number.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        const std::string_view content = trim(line);
        if (content.empty() || content.front() == '#') continue;

        const std::size_t count = splitFields(content, fields);
        if (std::isalpha(static_cast<unsigned char>(content.front()))) {
            if (!headerAllowed)
                return refused(
                    {lineNumber, "unexpected text " + quoted(content) + " (the header may only come first)"});
            if (auto error = checkHeader(lineNumber, fields, count)) return refused(*error);
            headerAllowed = false;
            continue;
        }
        headerAllowed = false;
        // Tested before the row is read, so exactly kMaxTimelineRows rows pass and the next data
        // line is refused whatever it contains.
        if (result.rows.size() == kMaxTimelineRows)
            return refused({lineNumber, "more than " + std::to_string(kMaxTimelineRows) + " rows"});
        SecondValues row;
        if (auto error = readRow(lineNumber, fields, count, row)) return refused(*error);
        result.rows.push_back(row);
    }
    if (result.rows.empty()) return refused({0, "no data rows"});
    return result;
}

std::string timelineHeader() { return headerText(); }

// The order matches kFieldNames, so rows whose powers are in range read back through parseTimeline
// unchanged.
std::string formatTimelineRow(const SecondValues& v) {
    std::string row =
        std::to_string(v.poorSignal) + ',' + std::to_string(v.attention) + ',' + std::to_string(v.meditation);
    for (std::int32_t power : v.bandPower) row += ',' + std::to_string(power);
    return row;
}

}  // namespace headsetsim
