/*
 * Passes the session's calls on to the journal writer, turning state and enum values into journal
 * records on the way. In the other direction the writer's reports come back through report(),
 * which posts them to the attached window or keeps one until attach() is called. uiMutex_ guards
 * both the window pointer and the kept report, since reports come from the writer's thread.
 */
#include "journal_recorder.h"

#include "control_ids.h"
#include "journal_capture.h"
#include "settings_text.h"

namespace stillpoint::journal {

EndReason endReasonOf(SessionEnding how) {
    switch (how) {
        case SessionEnding::Stop: return EndReason::Stop;
        case SessionEnding::Timer: return EndReason::Timer;
        case SessionEnding::StopRule: return EndReason::StopRule;
        case SessionEnding::EegSignalLost: return EndReason::EegSignalLost;
        case SessionEnding::RadioSignalLost: return EndReason::RadioSignalLost;
        case SessionEnding::FullHistory: return EndReason::FullHistory;
        case SessionEnding::Exit: return EndReason::Exit;
    }
    // Reached only by a value outside the enumerators. With no default case, a compiler can warn
    // when an enumerator is added but not handled.
    return EndReason::Stop;
}

namespace {

EventKind eventKindOf(SessionEvent event) {
    switch (event) {
        case SessionEvent::Pause: return EventKind::Pause;
        case SessionEvent::Resume: return EventKind::Resume;
        case SessionEvent::EegSignalLost: return EventKind::EegSignalLost;
        case SessionEvent::RadioSignalLost: return EventKind::RadioSignalLost;
        case SessionEvent::SignalResumed: return EventKind::SignalResumed;
    }
    return EventKind::Pause;
}

}  // namespace

JournalRecorder::JournalRecorder(std::filesystem::path file)
    : writer_(std::move(file), [this](const Report& r) { report(r); }) {}

// Stops the writer while the members that report() uses still exist.
JournalRecorder::~JournalRecorder() { writer_.stop(); }

// Passing null detaches the window, and later reports are kept again. A kept report is posted once
// and then dropped.
void JournalRecorder::attach(UiRequests* ui) {
    std::lock_guard lock(uiMutex_);
    ui_ = ui;
    if (ui_ != nullptr && pendingReport_) {
        ui_->postSetText(IDC_STATUS, *pendingReport_);
        pendingReport_.reset();
    }
}

void JournalRecorder::report(const Report& report) {
    std::lock_guard lock(uiMutex_);
    if (ui_ != nullptr) {
        ui_->postSetText(IDC_STATUS, report.text);
    } else {
        // Holds a single report: a newer one replaces the older, so the window gets the latest.
        pendingReport_ = report.text;
    }
}

void JournalRecorder::sessionBegan(const ProgramState& state) {
    writer_.beginSession(SessionStart::now(settingsTextOf(state)));
}

void JournalRecorder::secondCounted(const ProgramState& state, bool hadLevel) {
    writer_.addSecond(captureSecond(state, hadLevel));
}

void JournalRecorder::rawSamples(const std::int16_t* samples, std::size_t count) {
    writer_.addRawSamples(samples, count);
}

void JournalRecorder::sessionEvent(SessionEvent event) { writer_.addEvent(eventKindOf(event)); }

void JournalRecorder::sessionEnded(const ProgramState& state, SessionEnding how, const std::string& status,
                                   const std::string& advice) {
    writer_.endSession(captureEnd(state, endReasonOf(how), status, advice));
}

}  // namespace stillpoint::journal
