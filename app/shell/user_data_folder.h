// The per-user data folder that the desktop launcher runs the program in.
//
// Started from a terminal, the program works in the current folder: its settings "eeg.cfg", the
// folder "screenshots", the port links in "ports" and the algorithm library's "config.ini" live
// there. The desktop launcher starts it with --user-data-folder: the program then first makes
// $XDG_DATA_HOME/stillpoint its current folder (~/.local/share/stillpoint when XDG_DATA_HOME is
// unset, empty or not absolute), creating it on the first start, and everything else stays as it is.
#pragma once

#include <filesystem>
#include <string>

namespace stillpoint {

inline constexpr const char* kUserDataFolderFlag = "--user-data-folder";

// Whether the command line (argv[0] is the program) holds the flag; other arguments are ignored.
bool wantsUserDataFolder(int argc, const char* const* argv);

// $XDG_DATA_HOME/stillpoint, or $HOME/.local/share/stillpoint when XDG_DATA_HOME is null, empty or
// relative; empty when HOME is null, empty or relative too.
std::filesystem::path userDataFolder(const char* xdgDataHome, const char* home);

struct FolderEntry {
    std::filesystem::path folder;
    std::string error;  // one line naming the folder and the reason; empty on success
};

// Creates the folder where it is missing (each missing part with mode 0700, parts that exist are left
// as they are) and makes it the current directory. The folder itself must belong to the user (it
// holds EEG data): another user's folder is refused, and one that group or others may write is set
// to 0700. On failure the current directory is unchanged.
FolderEntry enterFolder(const std::filesystem::path& folder);

// The folder from the process's environment (HOME falling back to the user's home in the password
// database), created and entered as by enterFolder.
FolderEntry enterUserDataFolder();

}  // namespace stillpoint
