// Helpers shared by the hedlink tests: packet bytes, log texts and scratch directories.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace hltest {

using Bytes = std::vector<std::uint8_t>;

// AA AA, length, payload, checksum.
Bytes framePacket(const Bytes& payload);
Bytes concat(std::initializer_list<Bytes> parts);

std::string readText(const std::string& path);
// A log file's text with each line end as "\n". The logs are text files: on Windows every line end is
// stored as CR LF, and a bare LF there comes back as "<LF>" so that a comparison shows it.
std::string readLogText(const std::string& path);
void writeBytes(const std::string& path, const Bytes& bytes, bool append = false);

// The time stamps a log writes ("1734331234.567: ") replaced by "T: ".
std::string maskTimestamps(const std::string& text);
// Seconds since 1970 of the first time stamp in a log text; -1 if there is none.
double firstTimestamp(const std::string& text);
double nowSeconds();

// A scratch directory removed with everything in it.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// Runs the enclosing scope with another current directory.
class ScopedCurrentDir {
public:
    explicit ScopedCurrentDir(const std::string& dir);
    ~ScopedCurrentDir();

private:
    std::string previous_;
};

}  // namespace hltest
