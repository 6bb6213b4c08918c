/*
 * Reads and writes small files with POSIX calls and builds the loading and saving of settings on
 * them. Every write follows one sequence: fill a temporary file beside the target, flush and close
 * it, rename it over the target, then flush the directory. Loading takes only the start of the
 * file and falls back to the default text; saving first rebuilds the text held in the program
 * state.
 */
#include "settings_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <string>

#include "settings_text.h"

namespace stillpoint {

namespace {

bool writeAll(int fd, std::string_view contents) {
    while (!contents.empty()) {
        const ssize_t written = ::write(fd, contents.data(), contents.size());
        if (written < 0) {
            // A signal interrupted the call before anything was written, so the same bytes are
            // tried again.
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        // write may take fewer bytes than asked; the loop goes on with the rest.
        contents.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

// Makes a finished rename durable: the directory entry itself is flushed.
void syncDirectory(const std::filesystem::path& directory) {
    const int fd = ::open(directory.empty() ? "." : directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // A failure here goes unreported: the rename has already put the new contents in place.
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// Reads at most `limit` bytes from the start of the file; false when it cannot be opened or read.
bool readFileStart(const std::filesystem::path& file, std::size_t limit, std::string& contents) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    contents.assign(limit, '\0');
    std::size_t filled = 0;
    bool ok = true;
    while (filled < limit) {
        const ssize_t got = ::read(fd, contents.data() + filled, limit - filled);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            ok = false;
            break;
        }
        // A short read is not the end of the file; only a read of 0 bytes is.
        if (got == 0) {
            break;
        }
        filled += static_cast<std::size_t>(got);
    }
    ::close(fd);
    contents.resize(filled);
    return ok;
}

}  // namespace

bool replaceFileContents(const std::filesystem::path& file, std::string_view contents) {
    static std::atomic<unsigned> counter{0};
    // Process id and counter keep concurrent calls from sharing a temporary file. It lies in the
    // target's directory because rename cannot cross file systems.
    const std::filesystem::path temporary =
        file.string() + ".tmp." + std::to_string(::getpid()) + "." + std::to_string(counter++);
    // The user's alone, like the journal beside it.
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        return false;
    }
    // The data must be on disk before the rename, or a power loss could leave the new name with
    // incomplete contents.
    bool ok = writeAll(fd, contents) && ::fsync(fd) == 0;
    // close stands first so that the descriptor is released even when writing failed.
    ok = (::close(fd) == 0) && ok;
    if (ok) {
        ok = ::rename(temporary.c_str(), file.c_str()) == 0;
    }
    if (!ok) {
        ::unlink(temporary.c_str());
        return false;
    }
    syncDirectory(file.parent_path());
    return true;
}

void loadSettings(ProgramState& state, const std::filesystem::path& file) {
    std::string contents;
    // Thirty codes and a CR LF line end are all that can matter.
    if (readFileStart(file, kSettingsLength + 2, contents)) {
        // An empty file counts as read: its codes stay zero characters, which applySettings then
        // interprets, and the file is not rewritten here.
        state.settingsText = settingsTextFromContents(contents);
        return;
    }
    replaceFileContents(file, kDefaultSettingsText);
    state.settingsText = defaultSettingsText();
}

bool saveSettings(ProgramState& state, const std::filesystem::path& file) {
    return replaceFileContents(file, storeSettingsIntoText(state));
}

}  // namespace stillpoint
