/*
 * Passes texts to a background thread through a single slot. write() fills the slot and raises
 * handedOver_; run() empties it, writes the file and moves done_ up; flush() waits until done_
 * reaches the count it saw on entry. One mutex guards slot, counters and last result, and one
 * condition variable wakes both sides.
 */
#include "settings_writer.h"

#include <pthread.h>

#include <system_error>

namespace stillpoint {
namespace {

std::filesystem::path absoluteOrAsIs(const std::filesystem::path& file) {
    std::error_code error;
    std::filesystem::path absolute = std::filesystem::absolute(file, error);
    return error ? file : absolute;
}

}  // namespace

SettingsWriter::SettingsWriter(const std::filesystem::path& file)
    : file_(absoluteOrAsIs(file)), thread_([this](std::stop_token stop) { run(stop); }) {}

SettingsWriter::~SettingsWriter() {
    flush();
    thread_.request_stop();
    thread_.join();
}

void SettingsWriter::write(std::string text) {
    std::lock_guard lock(mutex_);
    pending_ = std::move(text);
    ++handedOver_;
    changed_.notify_all();
}

bool SettingsWriter::flush() {
    std::unique_lock lock(mutex_);
    const std::uint64_t target = handedOver_;
    changed_.wait(lock, [this, target] { return done_ >= target; });
    return lastOk_;
}

void SettingsWriter::run(std::stop_token stop) {
    ::pthread_setname_np(::pthread_self(), "sp-settings");
    std::unique_lock lock(mutex_);
    while (true) {
        changed_.wait(lock, stop, [this] { return pending_.has_value(); });
        if (!pending_) {
            return;  // stopped with nothing left to write
        }
        const std::string text = std::move(*pending_);
        pending_.reset();
        // Read under the lock that emptied the slot, so it covers this text and those it replaced:
        // after three quick write() calls, one file write takes done_ from 0 to 3.
        const std::uint64_t upTo = handedOver_;
        lock.unlock();
        const bool ok = replaceFileContents(file_, text);
        lock.lock();
        lastOk_ = ok;
        done_ = upTo;
        changed_.notify_all();
    }
}

}  // namespace stillpoint
