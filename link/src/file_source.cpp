#include "file_source.h"

#include <filesystem>
#include <new>
#include <system_error>

#include "file_open_modes.h"

namespace hedlink {

bool FileSource::open(const char* path) {
    close();
    if (path == nullptr || *path == '\0') return false;
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec)) return false;
    if (!buffer_) {
        buffer_.reset(new (std::nothrow) std::uint8_t[kBufferSize]);
        if (!buffer_) return false;
    }
    file_ = std::fopen(path, kSourceOpenMode);
    position_ = end_ = 0;
    return file_ != nullptr;
}

void FileSource::close() {
    if (file_ != nullptr) std::fclose(file_);
    file_ = nullptr;
    position_ = end_ = 0;
}

bool FileSource::refill() {
    if (file_ == nullptr) return false;
    // The end of the file is not final: the file may still grow. A seek to where the stream stands clears
    // the end mark of the stream and, in the Windows C runtime, the one of the file handle beneath it.
    if (std::fseek(file_, 0, SEEK_CUR) != 0) std::clearerr(file_);
    end_ = std::fread(buffer_.get(), 1, kBufferSize, file_);
    position_ = 0;
    return end_ != 0;
}

}  // namespace hedlink
