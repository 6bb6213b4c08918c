/*
 * Builds packet bytes, writes and reads whole files, and makes log texts comparable between runs
 * and platforms. Log texts are read through the plain file reader and then have their line ends
 * normalised on Windows. Masking and extracting time stamps share one matcher, so both agree on
 * what a stamp looks like.
 */
#include "test_support.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <stdexcept>

namespace hedlink::link_test {

// The checksum is the inverted low byte of the payload's sum. The payload 05 32 sums to 37, which
// inverts to C8, giving AA AA 02 05 32 C8. The length is a single byte, so a payload over 255
// bytes would get a wrapped length.
Bytes framePacket(const Bytes& payload) {
    Bytes out{0xAA, 0xAA, static_cast<std::uint8_t>(payload.size())};
    std::uint8_t sum = 0;
    for (std::uint8_t b : payload) {
        out.push_back(b);
        sum = static_cast<std::uint8_t>(sum + b);
    }
    out.push_back(static_cast<std::uint8_t>(~sum));
    return out;
}

Bytes concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

std::string readText(const std::string& path) {
    // Binary mode keeps the line ends as stored, which readLogText needs to tell CR LF from a bare
    // LF. A file that cannot be opened gives an empty text.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string readLogText(const std::string& path) {
    const std::string bytes = readText(path);
#if defined(_WIN32)
    std::string text;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // Drops the CR of a CR LF pair; the next turn then sees the LF with a CR before it in
        // `bytes` and keeps it.
        if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') continue;
        if (bytes[i] == '\n' && (i == 0 || bytes[i - 1] != '\r')) {
            text += "<LF>";
            continue;
        }
        text += bytes[i];
    }
    return text;
#else
    return bytes;
#endif
}

void writeBytes(const std::string& path, const Bytes& bytes, bool append) {
    std::ofstream out(path, std::ios::binary | (append ? std::ios::app : std::ios::trunc));
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

namespace {

// Length of a time stamp "dddddddddd.ddd: " starting at `i`, or 0.
std::size_t stampAt(const std::string& text, std::size_t i) {
    // In the pattern a '0' stands for any digit and every other character for itself, 16
    // characters in all.
    static constexpr const char kShape[] = "0000000000.000: ";
    const std::size_t n = sizeof kShape - 1;
    if (i + n > text.size()) return 0;
    for (std::size_t k = 0; k < n; ++k) {
        const char c = text[i + k];
        const bool ok = kShape[k] == '0' ? (c >= '0' && c <= '9') : c == kShape[k];
        if (!ok) return 0;
    }
    return n;
}

}  // namespace

std::string maskTimestamps(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        if (std::size_t n = stampAt(text, i)) {
            out += "T: ";
            i += n;
        } else {
            // No stamp starts here, so one character is copied and the search moves on by one. A
            // stamp is therefore found in the middle of a line too.
            out += text[i++];
        }
    }
    return out;
}

double firstTimestamp(const std::string& text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        // The first 14 characters are the number itself, ten digits, the point and three decimals,
        // without the colon and space.
        if (stampAt(text, i)) return std::stod(text.substr(i, 14));
    }
    return -1;
}

double nowSeconds() {
    using namespace std::chrono;
    return duration<double>(system_clock::now().time_since_epoch()).count();
}

}  // namespace hedlink::link_test
