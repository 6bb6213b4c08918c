// "config.ini" as the profile store sees it, read and written through the file pool.
//
// Reading takes 8 bytes at a time; a file of more than 2047 bytes, or one that exists but cannot be
// opened, is unreadable. Writing never touches the file in place: the new text goes to "config.ini.tmp"
// beside it, is synced to the disk and then renamed over "config.ini", so that a crash leaves either the
// old file or the new one, whole.
#pragma once

#include <string>

#include "analysis/config_file.h"

namespace qmx {

class PooledConfigFile final : public analysis::ConfigFile {
public:
    explicit PooledConfigFile(std::string path);

    Contents read() override;
    bool replace(std::string_view text) override;

    const std::string& path() const { return path_; }

private:
    std::string path_;
    std::string temporaryPath_;
};

}  // namespace qmx
