/*
 * Parses and edits sectioned key=value text by rescanning it from the start on each call; no state
 * is kept between calls. Lookups walk the headers through forEachHeader, let a callback match the
 * section name, and stop once it has an answer. The positions found are byte offsets into the
 * caller's text, which setKey uses to splice a new string together. Header names are views into
 * that text, so it must outlive the walk.
 */
#include "analysis/key_value_text.h"

#include <algorithm>
#include <limits>

namespace qmx::analysis {
namespace {

// getNumber cuts the value to this many bytes before parsing, so digits further along have no
// effect.
constexpr std::size_t kNumberTextLength = 31;

bool isLineBreak(char c) noexcept { return c == '\n' || c == '\r'; }

bool isHeaderAt(std::string_view text, std::size_t pos) noexcept {
    return pos < text.size() && text[pos] == '[' && (pos == 0 || isLineBreak(text[pos - 1]));
}

std::size_t nextHeader(std::string_view text, std::size_t from) noexcept {
    for (std::size_t pos = from; pos < text.size(); ++pos) {
        if (isHeaderAt(text, pos)) {
            return pos;
        }
    }
    return text.size();
}

// The name is a view into the scanned text, and open and bodyStart are offsets into it.
struct Header {
    std::size_t open;  // the '['
    std::string_view name;
    std::size_t bodyStart;
    bool closed;  // has its ']'
};

// The search for ']' does not stop at a line break, so a name can span lines. Without a ']' the
// name takes the rest of the text and the body is empty at text.size(), which is why no key is
// ever found behind such a header.
Header headerAt(std::string_view text, std::size_t open) noexcept {
    const std::size_t nameStart = open + 1;
    std::size_t close = text.find(']', nameStart);
    if (close == std::string_view::npos) {
        return {open, text.substr(nameStart), text.size(), false};
    }
    std::size_t body = close + 1;
    while (body < text.size() && text[body] == ' ') {
        ++body;
    }
    return {open, text.substr(nameStart, close - nameStart), body, true};
}

// Calls visit(header) for every header in file order until it answers true.
template <typename Visit>
void forEachHeader(std::string_view text, Visit visit) {
    // The scan resumes one byte after the '[', not after the ']', so a '[' that follows a line
    // break inside a name is visited as a header of its own.
    for (std::size_t pos = nextHeader(text, 0); pos < text.size(); pos = nextHeader(text, pos + 1)) {
        if (visit(headerAt(text, pos))) {
            return;
        }
    }
}

// The first line starts on the header's own line, so "[a]k=v" holds k. In "\r\n" the '\n' begins
// an empty line, which is skipped. Keys must match byte for byte: "k =v" has the key "k " with its
// space.
std::optional<KeyLocation> findKeyInBody(std::string_view text, std::size_t bodyStart, std::string_view key) {
    std::size_t lineStart = bodyStart;
    while (lineStart < text.size()) {
        if (lineStart != bodyStart && isHeaderAt(text, lineStart)) {
            return std::nullopt;
        }
        std::size_t lineEnd = lineStart;
        while (lineEnd < text.size() && !isLineBreak(text[lineEnd])) {
            ++lineEnd;
        }
        const std::string_view line = text.substr(lineStart, lineEnd - lineStart);
        if (!line.empty() && line.front() != ';') {
            const std::size_t equals = line.find('=');
            if (equals != std::string_view::npos && line.substr(0, equals) == key) {
                return KeyLocation{bodyStart, lineStart, lineStart + equals + 1, lineEnd};
            }
        }
        // This may step past text.size(), which ends the loop before any substr call.
        lineStart = lineEnd + 1;
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::size_t> findSectionBody(std::string_view text, std::string_view section) {
    std::optional<std::size_t> body;
    forEachHeader(text, [&](const Header& h) {
        if (h.closed && h.name == section) {
            body = h.bodyStart;
        }
        return body.has_value();
    });
    return body;
}

std::optional<KeyLocation> findKey(std::string_view text, std::string_view section, std::string_view key) {
    std::optional<KeyLocation> found;
    forEachHeader(text, [&](const Header& h) {
        if (h.name == section) {
            found = findKeyInBody(text, h.bodyStart, key);
        }
        // A section of this name without the key leaves found empty, so the walk goes on to the
        // next one of the same name.
        return found.has_value();
    });
    return found;
}

std::optional<std::string> getString(std::string_view text, std::string_view section, std::string_view key,
                                     std::size_t maxLength) {
    const auto at = findKey(text, section, key);
    if (!at) {
        return std::nullopt;
    }
    return std::string(text.substr(at->valueStart, at->lineEnd - at->valueStart).substr(0, maxLength));
}

std::int32_t parseNumber(std::string_view value) noexcept {
    constexpr std::int64_t kMax = std::numeric_limits<std::int32_t>::max();
    constexpr std::int64_t kMin = std::numeric_limits<std::int32_t>::min();
    std::size_t pos = 0;
    const bool negative = !value.empty() && value.front() == '-';
    if (negative) {
        ++pos;
    }
    std::int64_t magnitude = 0;
    for (; pos < value.size() && value[pos] >= '0' && value[pos] <= '9'; ++pos) {
        // Capping at 2147483648 on every step keeps the product far inside 64 bits however many
        // digits follow. The cap is one above the int maximum so that "-2147483648" stays exact,
        // while "2147483648" is clamped to 2147483647 below.
        magnitude = std::min<std::int64_t>(magnitude * 10 + (value[pos] - '0'), -kMin);
    }
    const std::int64_t number = negative ? -magnitude : magnitude;
    return static_cast<std::int32_t>(std::clamp(number, kMin, kMax));
}

std::optional<std::int32_t> getNumber(std::string_view text, std::string_view section, std::string_view key) {
    const auto value = getString(text, section, key, kNumberTextLength);
    if (!value) {
        return std::nullopt;
    }
    return parseNumber(*value);
}

std::optional<std::string> setKey(std::string_view text, std::string_view section, std::string_view key,
                                  std::string_view value) {
    if (section.empty() || key.empty() || value.empty()) {
        return std::nullopt;
    }
    std::string result;
    if (const auto at = findKey(text, section, key)) {
        // Only the bytes between '=' and the line end are exchanged, so the line break and
        // everything around the value stay as they were.
        result.append(text.substr(0, at->valueStart)).append(value).append(text.substr(at->lineEnd));
    } else if (const auto body = findSectionBody(text, section)) {
        // The leading line end moves the key off the header line and the trailing one keeps it
        // apart from what followed the header: "[a]x=1" with k=v becomes "[a]\nk=v\nx=1".
        result.append(text.substr(0, *body))
            .append("\n")
            .append(key)
            .append("=")
            .append(value)
            .append("\n")
            .append(text.substr(*body));
    } else {
        // A '[' counts as a header only at the start of the text or after a line break, so a line
        // end goes in first even if the text already ends with one.
        result.append(text);
        if (!text.empty()) {
            result.append("\n");
        }
        result.append("[").append(section).append("]\n").append(key).append("=").append(value).append("\n");
    }
    // Checked on the finished text, so an edit that shortens a value can pass where a longer one
    // is refused.
    if (result.size() > kMaxTextBytes) {
        return std::nullopt;
    }
    return result;
}

// Unclosed headers match here too. The result needs no size check because it can only shrink:
// removing a from "[a]\nx=1\n[b]\n" leaves "[b]\n".
std::optional<std::string> removeSection(std::string_view text, std::string_view section) {
    std::optional<std::string> result;
    forEachHeader(text, [&](const Header& h) {
        if (h.name == section) {
            result.emplace(text.substr(0, h.open));
            result->append(text.substr(nextHeader(text, h.open + 1)));
        }
        return result.has_value();
    });
    return result;
}

std::vector<std::string> sectionNames(std::string_view text) {
    std::vector<std::string> names;
    forEachHeader(text, [&](const Header& h) {
        names.emplace_back(h.name);
        return false;
    });
    return names;
}

}  // namespace qmx::analysis
