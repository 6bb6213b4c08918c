// Fakes of the ports through which the session code, the session control and the headset control
// reach the outside world (session_ports.h, headset_connector.h, session_commands.h,
// session_recorder.h). Each fake writes every call into a CallLog, in one wording:
//
//   UiRequests        "text <id> <text>", "enable <id> <0|1>", "click-stop"
//   Display           "picture <signal|status|headset> <path>", "clear-headset", "indicator <0|1>",
//                     "chart", "full-chart"
//   SoundOutput       "play <path>", "loop <path>", "stop-sound", "volume <level>"
//   HeadsetControl    "reader stop", "connection release"
//   SessionClock      "sleep <ms>"
//   HeadsetConnector  "connect" (and "search stopped" or "search ran out" when it waits for a stop)
//   SessionCommands   "command start", "command pause <text>", "command stop", "lost <eeg|radio> <session>",
//                     "began", "library stopped on poor signal <counting|starting>", "history full"
//   SessionRecorder   "record began", "record second <0|1>", "record raw <count>",
//                     "record event <pause|resume|eeg lost|radio lost|signal back>", "record ended <how>"
//
// A fake keeps a log of its own, or writes into one shared with other fakes, so that the order of
// requests made to different ports can be checked. Everything is safe to use from several threads.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <utility>
#include <vector>

#include "headset_connector.h"
#include "session_commands.h"
#include "session_ports.h"
#include "session_recorder.h"

namespace stillpoint::test_support {

// One ordered record of calls, written from any thread.
class CallLog {
public:
    void add(std::string entry) {
        std::lock_guard lock(mutex_);
        entries_.push_back(std::move(entry));
    }
    std::vector<std::string> entries() const {
        std::lock_guard lock(mutex_);
        return entries_;
    }
    // The entries that start with `prefix`, without it.
    std::vector<std::string> with(const std::string& prefix) const {
        std::vector<std::string> found;
        for (const std::string& e : entries()) {
            if (e.rfind(prefix, 0) == 0) found.push_back(e.substr(prefix.size()));
        }
        return found;
    }
    int count(const std::string& entry) const {
        int n = 0;
        for (const std::string& e : entries()) n += e == entry ? 1 : 0;
        return n;
    }
    // The index of the first entry equal to `entry`, or the number of entries.
    std::size_t indexOf(const std::string& entry) const {
        const std::vector<std::string> all = entries();
        std::size_t i = 0;
        while (i < all.size() && all[i] != entry) ++i;
        return i;
    }
    void clear() {
        std::lock_guard lock(mutex_);
        entries_.clear();
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::string> entries_;
};

// The log entries of UiRequests calls, for expectations.
inline std::string textEntry(int id, const std::string& text) { return "text " + std::to_string(id) + " " + text; }
inline std::string enableEntry(int id, bool on) { return "enable " + std::to_string(id) + (on ? " 1" : " 0"); }

// What every fake shares: its log, its own or one given.
class LoggingFake {
public:
    LoggingFake() : log_(&own_) {}
    explicit LoggingFake(CallLog& shared) : log_(&shared) {}
    LoggingFake(const LoggingFake&) = delete;
    LoggingFake& operator=(const LoggingFake&) = delete;

    CallLog& log() const { return *log_; }
    std::vector<std::string> entries() const { return log_->entries(); }
    void clear() const { log_->clear(); }

protected:
    void add(std::string entry) const { log_->add(std::move(entry)); }

private:
    CallLog own_;
    CallLog* log_;
};

inline const char* slotName(PictureSlot slot) {
    switch (slot) {
        case PictureSlot::Signal: return "signal";
        case PictureSlot::Status: return "status";
        case PictureSlot::Headset: return "headset";
    }
    return "?";
}

class FakeUi final : public UiRequests, public LoggingFake {
public:
    using LoggingFake::LoggingFake;
    void postSetText(int id, std::string text) override { add("text " + std::to_string(id) + " " + text); }
    void postEnableControl(int id, bool on) override { add("enable " + std::to_string(id) + (on ? " 1" : " 0")); }
    void postClickStop() override { add("click-stop"); }

    // The log read back: every text posted, in order, with its control.
    struct Text {
        int control;
        std::string text;
        bool operator==(const Text&) const = default;
    };
    std::vector<Text> texts() const {
        std::vector<Text> all;
        for (const std::string& e : log().with("text ")) {
            const std::size_t space = e.find(' ');
            all.push_back({std::stoi(e.substr(0, space)), e.substr(space + 1)});
        }
        return all;
    }
    // The last text posted to the control, if any.
    std::optional<std::string> lastText(int id) const {
        const std::vector<std::string> all = log().with("text " + std::to_string(id) + " ");
        return all.empty() ? std::nullopt : std::optional(all.back());
    }
    // Every control enabled (true) or disabled, in order.
    std::vector<std::pair<int, bool>> enables() const {
        std::vector<std::pair<int, bool>> all;
        for (const std::string& e : log().with("enable ")) {
            all.emplace_back(std::stoi(e.substr(0, e.find(' '))), e.back() == '1');
        }
        return all;
    }
    int stopClicks() const { return log().count("click-stop"); }
};

class FakeDisplay final : public Display, public LoggingFake {
public:
    using LoggingFake::LoggingFake;
    void showPicture(PictureSlot slot, std::string path) override {
        add(std::string("picture ") + slotName(slot) + " " + path);
    }
    void clearHeadsetPicture() override { add("clear-headset"); }
    void showThresholdIndicator(bool reached) override { add(reached ? "indicator 1" : "indicator 0"); }
    void requestChartRedraw() override { add("chart"); }
    void requestFullChartRedraw() override { add("full-chart"); }
};

class FakeSound final : public SoundOutput, public LoggingFake {
public:
    using LoggingFake::LoggingFake;
    void playOnce(const std::string& path) override { add("play " + path); }
    void playLooping(const std::string& path) override { add("loop " + path); }
    void stopAll() override { add("stop-sound"); }
    void setVolume(std::uint16_t level) override { add("volume " + std::to_string(level)); }
};

class FakeHeadset final : public HeadsetControl, public LoggingFake {
public:
    using LoggingFake::LoggingFake;
    void stopReader() override { add("reader stop"); }
    void releaseConnection() override { add("connection release"); }
    int readerStops() const { return log().count("reader stop"); }
    int releases() const { return log().count("connection release"); }
};

// Sleeps only on record, moving its steady clock on by the time slept. The local time and the UTC
// second are what the test sets.
class FakeClock final : public SessionClock, public LoggingFake {
public:
    using LoggingFake::LoggingFake;
    void sleepMs(int ms) override {
        add("sleep " + std::to_string(ms));
        monotonic += ms;
        if (onSleep) onSleep(ms);
    }
    LocalTime localNow() override {
        std::lock_guard lock(mutex_);
        return local_;
    }
    int utcSecond() override { return second.load(); }
    std::int64_t monotonicMs() override { return monotonic.load(); }

    void setLocalTime(LocalTime time) {
        std::lock_guard lock(mutex_);
        local_ = time;
    }
    // The sleeps asked for, in milliseconds, in order.
    std::vector<int> sleeps() const {
        std::vector<int> all;
        for (const std::string& ms : log().with("sleep ")) all.push_back(std::stoi(ms));
        return all;
    }
    int sleptMs() const {
        int total = 0;
        for (int ms : sleeps()) total += ms;
        return total;
    }

    std::atomic<int> second{0};
    std::atomic<std::int64_t> monotonic{1'000'000};
    std::function<void(int)> onSleep;  // set before the code under test runs

private:
    mutable std::mutex mutex_;
    LocalTime local_{2025, 11, 2, 7, 5, 9};
};

// A headset search that succeeds or not. With `waitForStop` it waits on the clock until the stop
// request comes (or 60 s pass), as a search over silent ports would.
class FakeConnector final : public HeadsetConnector, public LoggingFake {
public:
    explicit FakeConnector(SessionClock& clock) : clock_(clock) {}
    FakeConnector(CallLog& shared, SessionClock& clock) : LoggingFake(shared), clock_(clock) {}
    bool connectHeadset(std::stop_token stop) override {
        add("connect");
        if (waitForStop) {
            entered = true;
            clock_.sleepUnlessStopped(60'000, stop);
            add(stop.stop_requested() ? "search stopped" : "search ran out");
            return false;
        }
        return succeed.load();
    }
    int calls() const { return log().count("connect"); }

    std::atomic<bool> succeed{true};
    std::atomic<bool> waitForStop{false};
    std::atomic<bool> entered{false};

private:
    SessionClock& clock_;
};

// The session control as the watchdog and the event handler see it.
class FakeCommands final : public SessionCommands, public LoggingFake {
public:
    using LoggingFake::LoggingFake;
    void start() override { add("command start"); }
    void pauseOrResume(std::string text) override { add("command pause " + text); }
    void stop() override { add("command stop"); }
    std::uint64_t currentSession() const override { return session.load(); }
    std::optional<std::int64_t> awaitingFirstSecondSince() const override {
        const std::int64_t since = readerSince.load();
        return since < 0 ? std::nullopt : std::optional<std::int64_t>(since);
    }
    void signalLost(SignalLoss loss, std::uint64_t s) override {
        add(std::string("lost ") + (loss == SignalLoss::Eeg ? "eeg " : "radio ") + std::to_string(s));
    }
    bool sessionBegan() override {
        add("began");
        return true;
    }
    void libraryStoppedForPoorSignal(bool counting) override {
        add(std::string("library stopped on poor signal ") + (counting ? "counting" : "starting"));
    }
    void historyFull() override { add("history full"); }

    std::atomic<std::uint64_t> session{7};
    std::atomic<std::int64_t> readerSince{-1};  // -1: not waiting for a first second
};

inline const char* endingName(SessionEnding how) {
    switch (how) {
        case SessionEnding::Stop: return "stop";
        case SessionEnding::Timer: return "timer";
        case SessionEnding::StopRule: return "stop rule";
        case SessionEnding::EegSignalLost: return "eeg lost";
        case SessionEnding::RadioSignalLost: return "radio lost";
        case SessionEnding::FullHistory: return "full history";
        case SessionEnding::Exit: return "exit";
    }
    return "?";
}

class FakeRecorder final : public SessionRecorder, public LoggingFake {
public:
    using LoggingFake::LoggingFake;
    void sessionBegan(const ProgramState&) override { add("record began"); }
    void secondCounted(const ProgramState&, bool hadLevel) override {
        add(std::string("record second ") + (hadLevel ? "1" : "0"));
    }
    void rawSamples(const std::int16_t*, std::size_t count) override { add("record raw " + std::to_string(count)); }
    void sessionEvent(SessionEvent event) override {
        static const char* const names[] = {"pause", "resume", "eeg lost", "radio lost", "signal back"};
        add(std::string("record event ") + names[static_cast<int>(event)]);
    }
    void sessionEnded(const ProgramState&, SessionEnding how, const std::string&, const std::string&) override {
        add(std::string("record ended ") + endingName(how));
    }
};

}  // namespace stillpoint::test_support
