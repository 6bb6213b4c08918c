// The configuration file kept in memory, with the read rules of the real one.
#pragma once

#include <optional>
#include <string>

#include "analysis/config_file.h"

namespace qmx::analysis_test {
using namespace qmx::analysis;

class MemoryConfigFile : public ConfigFile {
public:
    Contents read() override {
        if (!bytes) {
            return {Status::Missing, {}};
        }
        if (unreadable || bytes->size() > kMaxTextBytes) {
            return {Status::Unreadable, {}};
        }
        return {Status::Readable, *bytes};
    }
    bool replace(std::string_view text) override {
        ++writes;
        if (failWrites) {
            return false;
        }
        bytes = std::string(text);
        return true;
    }

    std::optional<std::string> bytes;  // none: no file
    bool unreadable = false;
    bool failWrites = false;
    int writes = 0;
};

}  // namespace qmx::analysis_test
