// Whole-file access to the configuration text, as the profile store needs it.
//
// The library frame implements it on its file pool; tests keep the text in memory.
#pragma once

#include <string>
#include <string_view>

#include "analysis/key_value_text.h"

namespace qmx::analysis {

class ConfigFile {
public:
    enum class Status {
        Missing,     // no such file: edits start from an empty text
        Readable,    // text holds the whole file
        Unreadable,  // exists but cannot be read, or holds more than kMaxTextBytes: never rewritten
    };
    struct Contents {
        Status status = Status::Missing;
        std::string text;
    };

    virtual ~ConfigFile() = default;
    virtual Contents read() = 0;
    // Replaces the whole file with text; true when every byte reached it.
    virtual bool replace(std::string_view text) = 0;
};

}  // namespace qmx::analysis
