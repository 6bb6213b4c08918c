// Writes the settings file off the UI thread.
//
// Every change hands over the whole settings text. The writer's thread writes the latest text handed
// over (replaceFileContents: a crash leaves the old or the new file, never a broken one); texts
// handed over while a write runs are written after it, in order, and only the last of them is
// written at all: the last change wins. flush() waits until the latest text is on disk; the
// destructor flushes too.
//
// Threads: write() and flush() from any thread (the UI thread and the shutdown); the writes run on
// the writer's own thread.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "settings_file.h"

namespace stillpoint {

class SettingsWriter {
public:
    // `file` is made absolute now, so a later change of the current folder does not move it.
    explicit SettingsWriter(const std::filesystem::path& file = kSettingsFileName);
    ~SettingsWriter();
    SettingsWriter(const SettingsWriter&) = delete;
    SettingsWriter& operator=(const SettingsWriter&) = delete;

    // Hands over the text to write; returns at once.
    void write(std::string text);
    // Waits until every text handed over so far is written (or skipped for a later one); false when
    // the last write failed.
    bool flush();

private:
    void run(std::stop_token stop);

    const std::filesystem::path file_;
    std::mutex mutex_;
    std::condition_variable_any changed_;
    std::optional<std::string> pending_;
    std::uint64_t handedOver_ = 0;  // texts handed over so far
    std::uint64_t done_ = 0;        // of those, written or skipped
    bool lastOk_ = true;
    std::jthread thread_;  // last: started when everything above exists
};

}  // namespace stillpoint
