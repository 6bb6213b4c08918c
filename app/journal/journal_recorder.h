// The practice journal as the session's recorder: turns what the session hands over into the
// journal writer's records (journal_writer.h). Every call only queues and returns at once.
//
// The writer's reports (the journal cannot be written, or is written again) go to the status line
// of the window attached, once each; before a window is attached they are kept for it.
#pragma once

#include <atomic>
#include <mutex>
#include <optional>
#include <string>

#include "journal_writer.h"
#include "session_ports.h"
#include "session_recorder.h"

namespace stillpoint::journal {

class JournalRecorder final : public SessionRecorder {
public:
    // Starts the writer on `file` (its thread opens the journal).
    explicit JournalRecorder(std::filesystem::path file);
    ~JournalRecorder() override;

    // Where the writer's reports are shown (the window's status line); none: kept until attached.
    void attach(UiRequests* ui);
    // Writes what is queued and ends the writer (at program end, after the last session ended).
    void stop() { writer_.stop(); }
    Writer& writer() { return writer_; }

    // SessionRecorder
    void sessionBegan(const ProgramState& state) override;
    void secondCounted(const ProgramState& state, bool hadLevel) override;
    void rawSamples(const std::int16_t* samples, std::size_t count) override;
    void sessionEvent(SessionEvent event) override;
    void sessionEnded(const ProgramState& state, SessionEnding how, const std::string& status,
                      const std::string& advice) override;

private:
    void report(const Report& report);

    std::mutex uiMutex_;
    UiRequests* ui_ = nullptr;
    std::optional<std::string> pendingReport_;
    Writer writer_;  // last: its thread reports through the members above
};

// How a session ended, as the journal names it.
EndReason endReasonOf(SessionEnding how);

}  // namespace stillpoint::journal
