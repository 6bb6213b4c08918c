// A fresh temporary folder for one test (or one fixture), removed with everything in it.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace stillpoint::test_support {

class TempFolder {
public:
    // A new folder "<prefix>-<random>" in the system's temporary folder, readable and writable by this
    // user only (like mkdtemp). Throws std::runtime_error when none can be made.
    explicit TempFolder(std::string_view prefix = "stillpoint-test");
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(std::string_view name) const { return path_ / name; }
    // The path of `name` in the folder, as text.
    std::string file(std::string_view name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_;
};

// Makes `folder` the current folder of the whole test process for the life of this object.
class InFolder {
public:
    explicit InFolder(const std::filesystem::path& folder);
    ~InFolder();
    InFolder(const InFolder&) = delete;
    InFolder& operator=(const InFolder&) = delete;

private:
    std::filesystem::path previous_;
};

}  // namespace stillpoint::test_support
