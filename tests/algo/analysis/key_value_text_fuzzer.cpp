// Fuzzes the configuration text rules and the profile store on arbitrary file contents.
//
// Input: the file's bytes, a zero byte, then operations (one byte each, with arguments taken from the
// following bytes). Checks that nothing crashes, that the file never grows beyond its limit, that a
// refused change leaves the bytes alone, and that a key that was set reads back.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "analysis/key_value_text.h"
#include "analysis/profile_store.h"

namespace {

using namespace qmx::analysis;

class FuzzFile : public ConfigFile {
public:
    Contents read() override {
        if (!exists) {
            return {Status::Missing, {}};
        }
        if (bytes.size() > kMaxTextBytes) {
            return {Status::Unreadable, {}};
        }
        return {Status::Readable, bytes};
    }
    bool replace(std::string_view text) override {
        if (text.size() > kMaxTextBytes) {
            std::abort();  // the store never writes what it could not read back
        }
        exists = true;
        bytes = std::string(text);
        return true;
    }
    bool exists = true;
    std::string bytes;
};

struct Reader {
    std::string_view in;
    std::uint8_t byte() {
        if (in.empty()) {
            return 0;
        }
        const auto b = static_cast<std::uint8_t>(in.front());
        in.remove_prefix(1);
        return b;
    }
    std::string_view text() {
        const std::size_t n = std::min<std::size_t>(byte() % 24, in.size());
        const std::string_view t = in.substr(0, n);
        in.remove_prefix(n);
        return t;
    }
};

bool isPlainKey(std::string_view s) {
    return !s.empty() && s.front() != ';' && s.front() != '[' && s.find_first_of("\n\r=") == std::string_view::npos;
}

void checkSetKey(std::string_view text, std::string_view section, std::string_view key, std::string_view value) {
    const auto result = setKey(text, section, key, value);
    if (!result) {
        return;
    }
    if (result->size() > kMaxTextBytes) {
        std::abort();
    }
    const bool plain = isPlainKey(key) && section.find_first_of("]\n\r") == std::string_view::npos &&
                       value.find_first_of("\n\r") == std::string_view::npos;
    if (plain && getString(*result, section, key, 4096) != std::string(value)) {
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view all(reinterpret_cast<const char*>(data), size);
    const std::size_t split = all.find('\0');
    FuzzFile file;
    file.bytes = std::string(all.substr(0, split));
    Reader r{split == std::string_view::npos ? std::string_view() : all.substr(split + 1)};

    // The pure rules on the raw text, whatever its size.
    sectionNames(file.bytes);
    removeSection(file.bytes, "user-1");

    ProfileStore store(file);
    for (int step = 0; step < 16 && !r.in.empty(); ++step) {
        const std::string before = file.bytes;
        switch (r.byte() % 6) {
            case 0: {
                const std::string_view section = r.text(), key = r.text(), value = r.text();
                checkSetKey(file.bytes, section, key, value);
                break;
            }
            case 1: store.select(static_cast<std::int8_t>(r.byte())); break;
            case 2: {
                Profile p;
                p.id = static_cast<std::int8_t>(r.byte());
                p.name = std::string(r.text());
                p.dob = std::string(r.text().substr(0, 10));
                p.height = r.byte();
                p.gender = r.byte() & 1;
                const auto outcome = store.save(std::span<const Profile>(&p, 1));
                if (outcome.result == ProfileStore::Result::Refused && file.bytes != before) {
                    std::abort();
                }
                break;
            }
            case 3: {
                const std::int32_t id = static_cast<std::int8_t>(r.byte());
                store.remove(std::span<const std::int32_t>(&id, 1));
                break;
            }
            case 4: store.stored(); break;
            case 5:  // the file is deleted; the next write makes a new one
                file.exists = false;
                file.bytes.clear();
                break;
        }
        if (file.exists && before.size() > kMaxTextBytes && file.bytes != before) {
            std::abort();  // an unreadable file is never rewritten
        }
    }
    return 0;
}
