/*
 * The constructor makes a uniquely named folder and the destructor deletes it with its contents,
 * so paths taken from it hold only while the object lives.
 */
#pragma once
// A fresh temporary folder for one test, removed afterwards.

#include <stdlib.h>

#include <filesystem>
#include <string>

namespace headsetsim::testing {

class TempDir {
 public:
  TempDir() {
    // mkdtemp writes the final name over the X's, so it needs a writable string.
    std::string pattern = (std::filesystem::temp_directory_path() / "headset-sim-test-XXXXXX").string();
    path_ = ::mkdtemp(pattern.data()) ? pattern : std::string();
  }
  ~TempDir() {
    // The error code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

}  // namespace headsetsim::testing
