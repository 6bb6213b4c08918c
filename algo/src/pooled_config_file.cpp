/*
 * Reads and replaces one small text file through file-pool slots, each call opening a slot of its
 * own. A replacement reaches the real path only through the final rename; a failure on the way
 * there removes the temporary file and answers false.
 */
#include "pooled_config_file.h"

#include <limits>

#include "file_pool.h"

namespace qmx {
namespace {

constexpr int kReadChunk = 8;
constexpr const char* kTemporarySuffix = ".tmp";

}  // namespace

PooledConfigFile::PooledConfigFile(std::string path)
    : path_(std::move(path)), temporaryPath_(path_ + kTemporarySuffix) {}

PooledConfigFile::Contents PooledConfigFile::read() {
    const int slot = fileOpen(path_.c_str(), kFileRead);
    if (slot < 0) return {filePresent(path_.c_str()) ? Status::Unreadable : Status::Missing, {}};
    Contents contents{Status::Readable, {}};
    char chunk[kReadChunk];
    int got = 0;
    // A chunk shorter than 8 bytes marks the end: a 20-byte file arrives as 8, 8 and 4, a 16-byte
    // file needs a third read that yields 0. The size test ends the loop at the first chunk past
    // the limit, so a huge file is never read whole.
    do {
        got = fileRead(slot, chunk, kReadChunk);
        contents.text.append(chunk, static_cast<std::size_t>(got));
    } while (got == kReadChunk && contents.text.size() <= analysis::kMaxTextBytes);
    fileClose(slot);
    if (contents.text.size() > analysis::kMaxTextBytes) return {Status::Unreadable, {}};
    return contents;
}

bool PooledConfigFile::replace(std::string_view text) {
    if (text.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) return false;
    const int slot = fileOpen(temporaryPath_.c_str(), kFileWrite);
    if (slot < 0) return false;
    const int length = static_cast<int>(text.size());
    // Empty text skips fileWrite and counts as written; the sync and the rename still follow.
    bool written = length == 0 || fileWrite(text.data(), length, slot) == length;
    written = written && fileSync(slot) == 0;
    fileClose(slot);
    written = written && fileReplace(temporaryPath_.c_str(), path_.c_str()) == 0;
    if (!written) fileRemove(temporaryPath_.c_str());
    return written;
}

}  // namespace qmx
