// The rules of the configuration file's key=value text, as pure functions on its bytes.
//
// Layout: sections, each a header line "[name]" followed by "key=value" lines. A header is a '[' at
// the start of the text or right after '\n' or '\r'; its name runs to the next ']'. A body starts
// after the ']' and any spaces behind it on that line and ends at the next header. Body lines end at
// '\n', '\r' or the end of the text; lines starting with ';' are comments, empty lines are skipped,
// the key is the text before the first '=' and the value the rest of the line, untrimmed. When a
// section lacks the key, later sections of the same name are searched.
//
// Edits return the whole new text. The file holds at most kMaxTextBytes bytes: an edit whose result
// would be longer is refused, so that a full file never loses what it holds. Bytes are bytes here:
// a zero byte is an ordinary character and is kept.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qmx::analysis {

inline constexpr std::size_t kMaxTextBytes = 2047;

struct KeyLocation {
    std::size_t bodyStart;  // of the section that holds the key
    std::size_t lineStart;
    std::size_t valueStart;  // just after the '='
    std::size_t lineEnd;
};

// Start of the body of the first section with this exact name whose header is closed. A header that
// lacks its ']' (a truncated file) takes no keys: text inserted behind it would become part of its name.
std::optional<std::size_t> findSectionBody(std::string_view text, std::string_view section);
std::optional<KeyLocation> findKey(std::string_view text, std::string_view section, std::string_view key);

// The value, cut to at most maxLength bytes.
std::optional<std::string> getString(std::string_view text, std::string_view section, std::string_view key,
                                     std::size_t maxLength);
// The value read as a number: an optional '-', then decimal digits up to the first other character
// ("12cm" is 12, "x" is 0); only the first 31 bytes count; values beyond the int range saturate.
std::optional<std::int32_t> getNumber(std::string_view text, std::string_view section, std::string_view key);
std::int32_t parseNumber(std::string_view value) noexcept;

// The text with section.key set to value (both inserted when missing):
//   - section missing (or only an unclosed header of that name): the text, a line end, "[section]\n",
//     "key=value\n" (just the last two when the text is empty);
//   - key missing: "\nkey=value\n" inserted at the section's body start, right after its header;
//   - key present: the value replaced in place.
// Refused (nullopt) when section, key or value is empty or the result would exceed kMaxTextBytes.
std::optional<std::string> setKey(std::string_view text, std::string_view section, std::string_view key,
                                  std::string_view value);

// The text without the first section of that name (from its '[' up to the next header); nullopt when
// there is no such section.
std::optional<std::string> removeSection(std::string_view text, std::string_view section);

// Every header's name, in file order.
std::vector<std::string> sectionNames(std::string_view text);

}  // namespace qmx::analysis
