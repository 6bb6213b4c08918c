/*
 * Makes and removes a randomly named folder, and switches the process's current folder for a
 * scope; both destructors swallow file system errors through an error_code, since a throwing
 * destructor would end the program.
 */
#include "temp_folder.h"

#include <random>
#include <sstream>
#include <stdexcept>
#include <system_error>

namespace stillpoint::test_support {

TempFolder::TempFolder(std::string_view prefix) {
    // A new folder under a random name: creating it fails when the name is taken.
    std::random_device entropy;
    const std::filesystem::path base = std::filesystem::temp_directory_path();
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::ostringstream name;
        name << prefix << '-' << std::hex << entropy() << entropy();
        const std::filesystem::path candidate = base / name.str();
        // False means a folder of that name exists already, so another name is tried, up to 100 in
        // all; other failures throw at once.
        if (std::filesystem::create_directory(candidate)) {
#ifndef _WIN32
            std::filesystem::permissions(candidate, std::filesystem::perms::owner_all,
                                         std::filesystem::perm_options::replace);
#endif
            path_ = candidate;
            return;
        }
    }
    throw std::runtime_error("no temporary folder could be made");
}

TempFolder::~TempFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

InFolder::InFolder(const std::filesystem::path& folder) : previous_(std::filesystem::current_path()) {
    // When this throws, the destructor does not run, and the current folder is still the previous
    // one.
    std::filesystem::current_path(folder);
}

InFolder::~InFolder() {
    std::error_code ignored;
    std::filesystem::current_path(previous_, ignored);
}

}  // namespace stillpoint::test_support
