// User profiles and the active profile, kept in the configuration file's key=value text.
//
// Each profile is section "user-<id>" with the keys name and dob (written only when non-empty),
// height, weight and gender (1, or 0 for anything else); section "settings" key "id" holds the
// profile selected last (-1 after the active profile was deleted or a negative id was selected).
// Every change reads the whole file, edits the text and replaces the file. A file that is unreadable
// or too large is never rewritten, and a change that would make it too large is not made, so stored
// profiles are never lost.
//
// Not thread-safe: the caller serialises every call.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/config_file.h"

namespace qmx::analysis {

inline constexpr std::size_t kProfileNameLength = 128;
inline constexpr std::size_t kProfileDobLength = 10;

struct Profile {
    std::int32_t id = 0;
    std::string name;  // at most kProfileNameLength bytes
    std::string dob;   // at most kProfileDobLength bytes
    std::int32_t height = 0;
    std::int32_t weight = 0;
    std::uint8_t gender = 0;  // 1 or 0

    bool operator==(const Profile&) const = default;
};

// False when name or dob is too long or holds a line break, '[', ']' or '=': written to the file,
// such text could start new lines or sections and rewrite other profiles or settings.
bool isStorable(const Profile& profile) noexcept;

std::string profileSection(std::int32_t id);

// The profile stored under id, read from text; missing keys leave their fields zero.
Profile readProfile(std::string_view text, std::int32_t id);
// text with every field of profile written into its section; nullopt when it would not fit.
std::optional<std::string> writeProfile(std::string_view text, const Profile& profile);

class ProfileStore {
public:
    enum class Result {
        Ok,
        Refused,  // a record failed isStorable(): nothing was written
        Failed,   // the selection could not be recorded: nothing changed
    };
    struct Outcome {
        Result result = Result::Ok;
        bool changed = false;  // the active profile changed or was saved over
    };

    explicit ProfileStore(ConfigFile& file) : file_(file) {}

    // While a profile is active, writes every record (else writes nothing). Changed when one of them
    // is the active profile. Failed writes are not reported.
    Outcome save(std::span<const Profile> records);
    // Deletes each profile; deleting the active one first records -1 as the selection and drops it.
    Outcome remove(std::span<const std::int32_t> ids);
    // The stored profiles in file order: every section "user-<n>", read as profile n.
    std::vector<Profile> stored();
    // Makes id the active profile (none for a negative id) and records it, unless it is active already.
    Outcome select(std::int32_t id);

    const std::optional<Profile>& active() const noexcept { return active_; }

private:
    std::optional<std::string> readText();
    template <typename Edit>
    bool edit(Edit edit);
    bool recordSelection(std::int32_t id);

    ConfigFile& file_;
    std::optional<Profile> active_;
};

}  // namespace qmx::analysis
