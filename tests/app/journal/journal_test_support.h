// Helpers of the journal tests: records with recognisable values, a file's bytes, and folders that
// cannot be written even by root. (Temporary folders: tests/support/temp_folder.h.)
#pragma once

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "journal_records.h"
#include "journal_store.h"
#include "temp_folder.h"

namespace stillpoint::journal_test {
using namespace stillpoint::journal;

// Binary mode keeps the bytes unchanged. A file that cannot be opened gives an empty string, the
// same as an empty file.
inline std::string fileBytes(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Replaces the whole content: with trunc, nothing of a longer old file remains behind the new
// bytes.
inline void writeBytes(const std::filesystem::path& file, const std::string& bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// The names of the other files in a file's folder (the journal's -wal and -shm excepted), sorted.
inline std::vector<std::string> filesBeside(const std::filesystem::path& file) {
    std::vector<std::string> names;
    // Looks at this one folder only, without descending; a subfolder is listed by its name like a
    // file.
    for (const auto& entry : std::filesystem::directory_iterator(file.parent_path())) {
        const std::string name = entry.path().filename().string();
        if (name != file.filename().string() && name != file.filename().string() + "-wal" &&
            name != file.filename().string() + "-shm") {
            names.push_back(name);
        }
    }
    // The order of a directory_iterator is unspecified, so tests can compare the list only once it
    // is sorted.
    std::sort(names.begin(), names.end());
    return names;
}

// A second whose every value tells which second it is.
inline SecondValues secondNumber(int n) {
    // The values depend on n alone, so a test can call this again to get what it expects to read
    // back. The level fields are filled even when hasLevel is false; a reader must look at the
    // flag first.
    SecondValues v;
    v.sampleIndex = n;
    v.hasLevel = n % 7 != 0;  // every seventh second has no usable band power
    // 30 + n % 80 can reach 109, so the cap applies from n = 71 to 79; n = 75 gives 100, not 105.
    v.level100 = std::min(100, 30 + n % 80);
    v.level200 = 30 + n % 170;
    v.distraction = n % 101;
    v.sinking = (3 * n) % 101;
    v.poorSignal = n % 3 == 0 ? 26 : 0;
    for (int b = 0; b < kBandCount; ++b) {
        // Whole numbers this small are exact in a float: band 0 of second 1 is 1001, band 7 of
        // second 20 is 8020.
        v.bandPower[static_cast<std::size_t>(b)] = static_cast<float>(1000 * (b + 1) + n);
        v.bandRatio[static_cast<std::size_t>(b)] =
            0.05F * static_cast<float>(b + 1) + 0.001F * static_cast<float>(n % 10);
    }
    return v;
}

inline SessionStart startAt(std::int64_t utcMs, std::int32_t offsetSeconds = 3600,
                            std::string settings = "300101100000000023100000110000") {
    SessionStart s;
    s.startedUtcMs = utcMs;
    s.utcOffsetSeconds = offsetSeconds;
    s.settingsText = std::move(settings);
    return s;
}

// Mean and maximum, and the two scales, get different numbers so that swapped fields show up. The
// two times derived from `seconds` use whole division: 20 seconds give 10 and 2.
inline SessionEnd endValues(EndReason reason, int seconds) {
    SessionEnd e;
    e.reason = reason;
    e.sessionSeconds = seconds;
    e.sessionClock = seconds;
    e.meanLevel100 = 63;
    e.meanLevel200 = 71;
    e.maxLevel100 = 100;
    e.maxLevel200 = 188;
    e.meditationSeconds = seconds / 2;
    e.above90Seconds = seconds / 10;
    e.maxSolid60 = 41;
    e.mst50 = 50;
    e.mst70 = 30;
    e.mst80 = 20;
    e.mst90 = 10;
    e.mst100 = 5;
    e.meanDistraction = 12;
    e.maxDistraction = 77;
    e.meanSinking = 9;
    e.maxSinking = 55;
    // Band 0 gets 0.01, 7 and 11, and band 2 gets 0.21, 2007 and 18011, so a shift by one band is
    // noticed.
    for (int b = 0; b < kBandCount; ++b) {
        const auto i = static_cast<std::size_t>(b);
        e.bandMeanRatio[i] = 0.1F * static_cast<float>(b) + 0.01F;
        e.bandMeanPower[i] = 1000 * b + 7;
        e.bandMaxPower[i] = 9000 * b + 11;
    }
    e.status = "Good meditation.";
    e.advice = "Pay attention to the distractions & 'sinking' of the mind.";
    return e;
}

// 2025-11-02 07:05:09.250 UTC.
inline constexpr std::int64_t kSomeMorningUtcMs = 1762067109250;

// Makes a folder impossible to write. As root (which ignores permissions), through the immutable
// flag of the file system; otherwise by permissions. Answers an empty text on success, otherwise
// why it cannot be done here.
class ReadOnlyFolder {
public:
    // A test must ask whyNot() before relying on the folder being closed to writing, because the
    // constructor reports a refusal only there and does not throw for it.
    explicit ReadOnlyFolder(std::filesystem::path dir) : dir_(std::move(dir)) {
        if (::geteuid() == 0) {
            const int fd = ::open(dir_.c_str(), O_RDONLY | O_DIRECTORY);
            int flags = 0;
            if (fd < 0 || ::ioctl(fd, FS_IOC_GETFLAGS, &flags) != 0) {
                why_ = "cannot read the folder's file-system flags";
            } else {
                // The flags are read first and only one bit is added, since FS_IOC_SETFLAGS
                // replaces the whole set.
                flags |= FS_IMMUTABLE_FL;
                if (::ioctl(fd, FS_IOC_SETFLAGS, &flags) != 0) {
                    why_ = "running as root, and the file system refuses the immutable flag";
                } else {
                    // Set only after the change succeeded, so the destructor undoes nothing that
                    // was not done here.
                    immutable_ = true;
                }
            }
            if (fd >= 0) ::close(fd);
        } else {
            // Read and execute stay, so the folder can still be listed and entered; only creating,
            // renaming and deleting entries in it fails.
            std::filesystem::permissions(dir_, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
            permissions_ = true;
        }
    }
    // Files in an immutable folder cannot be removed, so this must run before the temporary folder
    // is deleted: declare the object after its TempFolder.
    ~ReadOnlyFolder() {
        if (immutable_) {
            const int fd = ::open(dir_.c_str(), O_RDONLY | O_DIRECTORY);
            int flags = 0;
            if (fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
                flags &= ~FS_IMMUTABLE_FL;
                ::ioctl(fd, FS_IOC_SETFLAGS, &flags);
            }
            if (fd >= 0) ::close(fd);
        }
        // This sets the mode to owner-only access rather than bringing back the earlier one.
        if (permissions_) std::filesystem::permissions(dir_, std::filesystem::perms::owner_all);
    }
    // A copy would lift the protection when it is destroyed, while the first object is still in
    // use.
    ReadOnlyFolder(const ReadOnlyFolder&) = delete;
    ReadOnlyFolder& operator=(const ReadOnlyFolder&) = delete;
    const std::string& whyNot() const { return why_; }

private:
    std::filesystem::path dir_;
    bool immutable_ = false;
    bool permissions_ = false;
    std::string why_;
};

}  // namespace stillpoint::journal_test
