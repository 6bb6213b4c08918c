// A file of recorded headset bytes, read one byte at a time (through a buffer).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>

namespace hedlink {

class FileSource {
public:
    FileSource() = default;
    FileSource(const FileSource&) = delete;
    FileSource& operator=(const FileSource&) = delete;
    ~FileSource() { close(); }

    // Opens `path` for reading raw bytes; false if it cannot be opened (a directory included).
    bool open(const char* path);
    void close();
    bool isOpen() const { return file_ != nullptr; }

    // The bytes read ahead and not yet taken, reading more when none are left: pointer and count,
    // the count 0 at the end of the file or on a read error. take(n) takes the first n of them.
    const std::uint8_t* ahead(std::size_t& count) {
        if (position_ == end_ && !refill()) {
            count = 0;
            return nullptr;
        }
        count = end_ - position_;
        return buffer_.get() + position_;
    }
    void take(std::size_t count) { position_ += count; }

    // The next byte; false at the end of the file or on a read error. After the end, a later call
    // reads what has been appended since.
    bool next(std::uint8_t& byte) {
        if (position_ < end_) {
            byte = buffer_[position_++];
            return true;
        }
        if (!refill()) return false;
        byte = buffer_[position_++];
        return true;
    }

private:
    static constexpr std::size_t kBufferSize = 64 * 1024;
    // Reads the next part of the file; false when nothing more came.
    bool refill();

    std::FILE* file_ = nullptr;
    std::unique_ptr<std::uint8_t[]> buffer_;
    std::size_t position_ = 0;
    std::size_t end_ = 0;
};

}  // namespace hedlink
