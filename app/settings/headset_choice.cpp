/*
 * Turns a headset choice into a short text and back. Loading hands a bounded piece of the file to
 * the parser, which decides from the first line alone between serial search, Bluetooth and damage,
 * and then looks for a name in the later lines. Saving builds the text and replaces the file
 * whole. Both directions put the address in capitals and clean the name the same way, so a name
 * cannot add lines to the file.
 */
#include "headset_choice.h"

#include <fstream>
#include <system_error>

#include "settings_file.h"

namespace stillpoint {
namespace {

constexpr std::size_t kMaxFileBytes = 4096;
constexpr std::size_t kMaxNameBytes = 248;  // the longest name a Bluetooth device announces

bool isHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'); }

char upper(char c) { return (c >= 'a' && c <= 'f') ? static_cast<char>(c - 'a' + 'A') : c; }

// The next line without its line end (LF, or CR LF); advances `rest` past it.
std::string_view nextLine(std::string_view& rest) {
    const std::size_t end = rest.find('\n');
    // Without a line feed, end is npos and substr takes all that is left, so the last line needs
    // no line end.
    std::string_view line = rest.substr(0, end);
    rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
    if (!line.empty() && line.back() == '\r') {
        line.remove_suffix(1);
    }
    return line;
}

// The name as kept: control characters dropped, at most kMaxNameBytes bytes, never a cut character.
std::string cleanName(std::string_view text) {
    std::string name;
    for (char c : text) {
        // Where char is signed, UTF-8 bytes from 0x80 up are negative; without the cast they would
        // count as below 0x20 and be dropped.
        if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7f) {
            name.push_back(c);
        }
    }
    if (name.size() > kMaxNameBytes) {
        std::size_t cut = kMaxNameBytes;
        // Bytes of the form 10xxxxxx continue a character. If a three-byte character starts at
        // byte 247, name[248] continues it, so the cut moves back to 247 and the whole character
        // goes.
        while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) {
            --cut;  // not inside a UTF-8 sequence
        }
        name.resize(cut);
    }
    return name;
}

}  // namespace

bool isBluetoothAddress(std::string_view text) {
    if (text.size() != 17) {
        return false;
    }
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Positions 2, 5, 8, 11 and 14 must hold colons, the other twelve digits.
        if (i % 3 == 2 ? text[i] != ':' : !isHexDigit(text[i])) {
            return false;
        }
    }
    return true;
}

HeadsetChoiceReading parseHeadsetChoice(std::string_view contents) {
    HeadsetChoiceReading reading;
    std::string_view rest = contents;
    const std::string_view first = nextLine(rest);
    static constexpr std::string_view kBluetooth = "bluetooth ";
    if (first == "serial") {
        return reading;
    }
    // The prefix test must come first: it proves that the line has at least ten characters, and
    // substr throws when its start lies past the end.
    if (first.substr(0, kBluetooth.size()) != kBluetooth || !isBluetoothAddress(first.substr(kBluetooth.size()))) {
        // The choice keeps its default, the serial search.
        reading.note = kDamagedHeadsetChoiceNote;
        return reading;
    }
    reading.choice.way = HeadsetChoice::Way::Bluetooth;
    for (char c : first.substr(kBluetooth.size())) {
        reading.choice.address.push_back(upper(c));
    }
    static constexpr std::string_view kName = "name ";
    while (!rest.empty()) {
        const std::string_view line = nextLine(rest);
        if (line.substr(0, kName.size()) == kName) {
            // A later name line replaces an earlier one.
            reading.choice.name = cleanName(line.substr(kName.size()));
        }
    }
    return reading;
}

std::string headsetChoiceText(const HeadsetChoice& choice) {
    // A Bluetooth choice with an unusable address is written as serial, so the text produced here
    // always parses without a note.
    if (choice.way == HeadsetChoice::Way::SerialPorts || !isBluetoothAddress(choice.address)) {
        return "serial\n";
    }
    std::string text = "bluetooth ";
    for (char c : choice.address) {
        text.push_back(upper(c));
    }
    text += '\n';
    const std::string name = cleanName(choice.name);
    if (!name.empty()) {
        text += "name " + name + '\n';
    }
    return text;
}

HeadsetChoiceReading loadHeadsetChoice(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        return {};
    }
    std::string contents(kMaxFileBytes, '\0');
    in.read(contents.data(), static_cast<std::streamsize>(contents.size()));
    // Cuts the buffer to what was read; otherwise a file holding just "serial" without a line end
    // would be followed by zero characters and not match.
    contents.resize(static_cast<std::size_t>(in.gcount()));
    return parseHeadsetChoice(contents);
}

bool saveHeadsetChoice(const HeadsetChoice& choice, const std::filesystem::path& file) {
    return replaceFileContents(file, headsetChoiceText(choice));
}

}  // namespace stillpoint
