/*
 * Maps profiles to sections of the configuration text and keeps the active profile in memory
 * beside it. Changes pass through ProfileStore::edit, which reads the file, lets a callback build
 * the new text, and replaces the file only if both steps succeed. The file is read anew for each
 * edit, so consecutive edits build on one another. The selection is written as its own edit,
 * separate from the profile sections.
 */
#include "analysis/profile_store.h"

#include <algorithm>

namespace qmx::analysis {
namespace {

constexpr std::string_view kUserPrefix = "user-";
constexpr std::string_view kSettingsSection = "settings";
constexpr std::string_view kSelectionKey = "id";

// Lengths are counted in bytes, and the characters listed are those that give the key=value text
// its structure.
bool isSafeText(std::string_view text, std::size_t maxLength) noexcept {
    return text.size() <= maxLength && text.find_first_of("\n\r[]=") == std::string_view::npos;
}

}  // namespace

bool isStorable(const Profile& profile) noexcept {
    return isSafeText(profile.name, kProfileNameLength) && isSafeText(profile.dob, kProfileDobLength);
}

std::string profileSection(std::int32_t id) { return std::string(kUserPrefix) + std::to_string(id); }

// A missing section and a section without keys look the same here: both give a profile with only
// its id set. A gender such as 2 reads as 0.
Profile readProfile(std::string_view text, std::int32_t id) {
    const std::string section = profileSection(id);
    Profile p;
    p.id = id;
    p.name = getString(text, section, "name", kProfileNameLength).value_or("");
    p.dob = getString(text, section, "dob", kProfileDobLength).value_or("");
    p.height = getNumber(text, section, "height").value_or(0);
    p.weight = getNumber(text, section, "weight").value_or(0);
    p.gender = getNumber(text, section, "gender").value_or(0) == 1 ? 1 : 0;
    return p;
}

std::optional<std::string> writeProfile(std::string_view text, const Profile& profile) {
    const std::string section = profileSection(profile.id);
    std::optional<std::string> result{std::string(text)};
    // Once one setKey is refused, result stays nullopt and the remaining calls do nothing, so the
    // caller gets either all fields or none.
    const auto set = [&](std::string_view key, std::string_view value) {
        if (result) {
            result = setKey(*result, section, key, value);
        }
    };
    // setKey refuses an empty value, which would make the whole write fail, so empty text is left
    // out.
    if (!profile.name.empty()) {
        set("name", profile.name);
    }
    if (!profile.dob.empty()) {
        set("dob", profile.dob);
    }
    set("height", std::to_string(profile.height));
    set("weight", std::to_string(profile.weight));
    set("gender", profile.gender == 1 ? "1" : "0");
    return result;
}

std::optional<std::string> ProfileStore::readText() {
    ConfigFile::Contents contents = file_.read();
    switch (contents.status) {
        // A missing file counts as empty text, which lets the first edit start from nothing;
        // nullopt instead makes edit give up before it writes.
        case ConfigFile::Status::Missing: return std::string();
        case ConfigFile::Status::Readable:
            if (contents.text.size() <= kMaxTextBytes) {
                return std::move(contents.text);
            }
            return std::nullopt;
        case ConfigFile::Status::Unreadable: break;
    }
    return std::nullopt;
}

// Reads the text, applies edit (text -> optional new text) and replaces the file with the result.
template <typename Edit>
bool ProfileStore::edit(Edit edit) {
    const std::optional<std::string> text = readText();
    if (!text) {
        return false;
    }
    const std::optional<std::string> changed = edit(*text);
    return changed && file_.replace(*changed);
}

bool ProfileStore::recordSelection(std::int32_t id) {
    // The temporary string from std::to_string lives until setKey has returned its own new text.
    return edit(
        [&](std::string_view text) { return setKey(text, kSettingsSection, kSelectionKey, std::to_string(id)); });
}

ProfileStore::Outcome ProfileStore::save(std::span<const Profile> records) {
    // All records are checked before the first write, so one bad record keeps the whole batch out
    // of the file.
    if (!std::all_of(records.begin(), records.end(), isStorable)) {
        return {Result::Refused, false};
    }
    Outcome outcome;
    if (!active_) {
        return outcome;
    }
    for (const Profile& p : records) {
        outcome.changed = outcome.changed || p.id == active_->id;
        // Each record is a separate read and replace, so one that does not fit leaves the earlier
        // ones written and the later ones still tried.
        edit([&](std::string_view text) { return writeProfile(text, p); });
    }
    return outcome;
}

ProfileStore::Outcome ProfileStore::remove(std::span<const std::int32_t> ids) {
    Outcome outcome;
    for (const std::int32_t id : ids) {
        if (active_ && active_->id == id) {
            outcome.changed = true;
            recordSelection(-1);
            active_.reset();
        }
        const std::string section = profileSection(id);
        // For an id without a section, removeSection gives nullopt and edit leaves the file
        // untouched.
        edit([&](std::string_view text) { return removeSection(text, section); });
    }
    return outcome;
}

std::vector<Profile> ProfileStore::stored() {
    std::vector<Profile> profiles;
    const std::optional<std::string> text = readText();
    if (!text) {
        return profiles;
    }
    for (const std::string& name : sectionNames(*text)) {
        // The digits after the prefix become the id: "user-7" is read as profile 7. Other
        // sections, such as the settings, are passed over.
        if (name.starts_with(kUserPrefix)) {
            profiles.push_back(readProfile(*text, parseNumber(std::string_view(name).substr(kUserPrefix.size()))));
        }
    }
    return profiles;
}

ProfileStore::Outcome ProfileStore::select(std::int32_t id) {
    if (active_ && active_->id == id) {
        return {Result::Ok, false};
    }
    std::optional<Profile> loaded;
    // A negative id leaves loaded empty, so the assignment at the end clears the active profile.
    if (id >= 0) {
        const std::optional<std::string> text = readText();
        loaded = readProfile(text.value_or(std::string()), id);
    }
    // The selection is recorded before active_ changes, so on failure the previous profile stays
    // active.
    if (!recordSelection(id)) {
        return {Result::Failed, false};
    }
    active_ = std::move(loaded);
    return {Result::Ok, true};
}

}  // namespace qmx::analysis
