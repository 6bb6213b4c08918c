// Fakes for the headset control's tests: a scripted link library, a port list, and ports of the
// window, sound and clock that write every request into one ordered journal. All are safe to use
// from several threads.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "headset_connector.h"
#include "headset_link.h"
#include "serial_port_lookup.h"
#include "session_commands.h"
#include "session_ports.h"

namespace stillpoint::headset_test {

// The port the fakes' headset answers on.
inline const std::string kPort = "\\\\.\\COM1";

// One ordered record of everything the code under test asked of the outside world.
class Journal {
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
    void clear() {
        std::lock_guard lock(mutex_);
        entries_.clear();
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::string> entries_;
};

inline const char* slotName(PictureSlot slot) {
    switch (slot) {
        case PictureSlot::Signal: return "signal";
        case PictureSlot::Status: return "status";
        case PictureSlot::Headset: return "headset";
    }
    return "?";
}

// The window: "text <id> <text>", "enable <id> <0|1>", "click-stop", "picture <slot> <path>",
// "clear-headset", "indicator <0|1>", "chart", "full-chart".
class JournalWindow final : public UiRequests, public Display {
public:
    explicit JournalWindow(Journal& journal) : journal_(journal) {}
    void postSetText(int id, std::string text) override { journal_.add("text " + std::to_string(id) + " " + text); }
    void postEnableControl(int id, bool on) override {
        journal_.add("enable " + std::to_string(id) + " " + (on ? "1" : "0"));
    }
    void postClickStop() override { journal_.add("click-stop"); }
    void showPicture(PictureSlot slot, std::string path) override {
        journal_.add(std::string("picture ") + slotName(slot) + " " + path);
    }
    void clearHeadsetPicture() override { journal_.add("clear-headset"); }
    void showThresholdIndicator(bool reached) override { journal_.add(reached ? "indicator 1" : "indicator 0"); }
    void requestChartRedraw() override { journal_.add("chart"); }
    void requestFullChartRedraw() override { journal_.add("full-chart"); }

private:
    Journal& journal_;
};

// "play <path>", "loop <path>", "stop-sound", "volume <n>".
class JournalSound final : public SoundOutput {
public:
    explicit JournalSound(Journal& journal) : journal_(journal) {}
    void playOnce(const std::string& path) override { journal_.add("play " + path); }
    void playLooping(const std::string& path) override { journal_.add("loop " + path); }
    void stopAll() override { journal_.add("stop-sound"); }
    void setVolume(std::uint16_t level) override { journal_.add("volume " + std::to_string(level)); }

private:
    Journal& journal_;
};

// Sleeps only on record ("sleep <ms>"), and moves its steady clock on by the time slept; the UTC
// second is set by the test.
class JournalClock final : public SessionClock {
public:
    explicit JournalClock(Journal& journal) : journal_(journal) {}
    void sleepMs(int ms) override {
        journal_.add("sleep " + std::to_string(ms));
        monotonic += ms;
        if (onSleep) onSleep(ms);
    }
    LocalTime localNow() override { return {2025, 11, 2, 7, 5, 9}; }
    int utcSecond() override { return second.load(); }
    std::int64_t monotonicMs() override { return monotonic.load(); }

    std::atomic<int> second{0};
    std::atomic<std::int64_t> monotonic{1'000'000};
    std::function<void(int)> onSleep;  // set before the code under test runs

private:
    Journal& journal_;
};

// A link library of scripted ports. Connection ids are handed out from 0 up; a connection is open
// on at most one port. Every call is journalled as "link <call> <id> [<arg>]" except the value
// reads. Reading or connecting an id that is not allocated is recorded as a violation.
class FakeLink final : public HeadsetLink {
public:
    using Packet = std::map<int, float>;  // data type -> value

    explicit FakeLink(Journal& journal) : journal_(journal) {}

    // The result of connecting each port name (default -2: cannot open).
    void setConnectResult(const std::string& name, int result) {
        std::lock_guard lock(mutex_);
        connectResults_[name] = result;
    }
    // Packets the named port delivers to readPackets, one per call; then -2 (nothing waiting).
    void queuePacket(const std::string& name, Packet packet) {
        std::lock_guard lock(mutex_);
        packets_[name].push_back(std::move(packet));
    }
    void setNoFreeIds(bool none) { noFreeIds_ = none; }

    int newConnectionId() override {
        std::lock_guard lock(mutex_);
        if (noFreeIds_) return -1;
        const int id = nextId_++;
        allocated_.insert(id);
        journal_.add("link new " + std::to_string(id));
        return id;
    }
    int connectSerial(int id, const std::string& name, int baud) override {
        std::lock_guard lock(mutex_);
        journal_.add("link connect " + std::to_string(id) + " " + name + " " + std::to_string(baud));
        checkAllocated(id);
        auto it = connectResults_.find(name);
        const int result = it == connectResults_.end() ? -2 : it->second;
        open_[id] = result == 0 ? name : std::string();
        return result;
    }
    int readPackets(int id, int count) override {
        std::lock_guard lock(mutex_);
        ++reads_;
        checkAllocated(id);
        if (count != 1) violations_.push_back("count " + std::to_string(count));
        current_.clear();
        const std::string& name = open_[id];
        auto it = packets_.find(name);
        if (name.empty() || it == packets_.end() || it->second.empty()) return name.empty() ? -3 : -2;
        current_ = std::move(it->second.front());
        it->second.pop_front();
        return 1;
    }
    int valueStatus(int id, int type) override {
        std::lock_guard lock(mutex_);
        checkAllocated(id);
        return current_.count(type) != 0 ? 1 : 0;
    }
    float value(int id, int type) override {
        std::lock_guard lock(mutex_);
        checkAllocated(id);
        auto it = current_.find(type);
        if (it == current_.end()) return 0.0F;
        const float v = it->second;
        current_.erase(it);
        return v;
    }
    void disconnect(int id) override {
        std::lock_guard lock(mutex_);
        journal_.add("link disconnect " + std::to_string(id));
        open_.erase(id);
    }
    void freeConnection(int id) override {
        std::lock_guard lock(mutex_);
        journal_.add("link free " + std::to_string(id));
        if (allocated_.erase(id) == 0) violations_.push_back("free of unallocated " + std::to_string(id));
        open_.erase(id);
    }

    std::vector<std::string> violations() const {
        std::lock_guard lock(mutex_);
        return violations_;
    }
    long reads() const {
        std::lock_guard lock(mutex_);
        return reads_;
    }
    std::set<int> allocated() const {
        std::lock_guard lock(mutex_);
        return allocated_;
    }

private:
    void checkAllocated(int id) {
        if (allocated_.count(id) == 0) violations_.push_back("use of unallocated " + std::to_string(id));
    }

    Journal& journal_;
    mutable std::mutex mutex_;
    std::map<std::string, int> connectResults_;
    std::map<std::string, std::deque<Packet>> packets_;
    std::map<int, std::string> open_;
    std::set<int> allocated_;
    Packet current_;
    std::vector<std::string> violations_;
    long reads_ = 0;
    int nextId_ = 0;
    std::atomic<bool> noFreeIds_{false};
};

// A fixed list of COM numbers with their devices.
class FakePortLookup final : public SerialPortLookup {
public:
    void add(int number, std::string device, bool bluetooth = false) {
        std::lock_guard lock(mutex_);
        entries_[number] = SerialPortEntry{number, "ports/COM" + std::to_string(number), std::move(device), bluetooth};
    }
    void refuse(int number, PermissionDenial denial) {
        std::lock_guard lock(mutex_);
        denials_["ports/COM" + std::to_string(number)] = std::move(denial);
    }
    std::optional<SerialPortEntry> find(int number) override {
        std::lock_guard lock(mutex_);
        ++lookups_;
        auto it = entries_.find(number);
        return it == entries_.end() ? std::nullopt : std::optional(it->second);
    }
    std::optional<PermissionDenial> permissionDenial(const std::string& path) override {
        std::lock_guard lock(mutex_);
        auto it = denials_.find(path);
        return it == denials_.end() ? std::nullopt : std::optional(it->second);
    }
    int lookups() const {
        std::lock_guard lock(mutex_);
        return lookups_;
    }

private:
    mutable std::mutex mutex_;
    std::map<int, SerialPortEntry> entries_;
    std::map<std::string, PermissionDenial> denials_;
    int lookups_ = 0;
};

// The session control as the watchdog sees it: "lost eeg <session>", "lost radio <session>".
class JournalCommands final : public SessionCommands {
public:
    explicit JournalCommands(Journal& journal) : journal_(journal) {}
    void start() override { journal_.add("command start"); }
    void pauseOrResume(std::string text) override { journal_.add("command pause " + text); }
    void stop() override { journal_.add("command stop"); }
    std::uint64_t currentSession() const override { return session.load(); }
    std::optional<std::int64_t> awaitingFirstSecondSince() const override {
        const std::int64_t since = readerSince.load();
        return since < 0 ? std::nullopt : std::optional<std::int64_t>(since);
    }
    void signalLost(SignalLoss loss, std::uint64_t s) override {
        journal_.add(std::string("lost ") + (loss == SignalLoss::Eeg ? "eeg " : "radio ") + std::to_string(s));
    }
    void sessionBegan() override { journal_.add("began"); }
    void libraryStoppedForPoorSignal(bool counting) override {
        journal_.add(std::string("library stopped on poor signal ") + (counting ? "counting" : "starting"));
    }
    void historyFull() override { journal_.add("history full"); }

    std::atomic<std::uint64_t> session{7};
    std::atomic<std::int64_t> readerSince{-1};  // -1: not waiting for a first second

private:
    Journal& journal_;
};

// A headset search that connects or not; "connect" in the journal. With `waitForStop` it waits until
// the stop request comes (or 60 s pass), as a search over silent ports would.
class JournalConnector final : public HeadsetConnector {
public:
    JournalConnector(Journal& journal, SessionClock& clock) : journal_(journal), clock_(clock) {}
    bool connectHeadset(std::stop_token stop) override {
        journal_.add("connect");
        if (waitForStop) {
            entered = true;
            clock_.sleepUnlessStopped(60'000, stop);
            journal_.add(stop.stop_requested() ? "search stopped" : "search ran out");
            return false;
        }
        return succeed.load();
    }
    std::atomic<bool> succeed{true};
    std::atomic<bool> waitForStop{false};
    std::atomic<bool> entered{false};

private:
    Journal& journal_;
    SessionClock& clock_;
};

// The keeper as the control sees it: "reader stop", "connection release".
class JournalHeadset final : public HeadsetControl {
public:
    explicit JournalHeadset(Journal& journal) : journal_(journal) {}
    void stopReader() override { journal_.add("reader stop"); }
    void releaseConnection() override { journal_.add("connection release"); }

private:
    Journal& journal_;
};

}  // namespace stillpoint::headset_test

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <memory>

#include "port_data_wait.h"

namespace stillpoint::headset_test {

// Pauses of at most a millisecond that wake() ends; counts the waits for data and the pauses.
class CountingWait final : public PortDataWait {
public:
    explicit CountingWait(std::atomic<long>& waits, std::atomic<long>* pauses = nullptr)
        : waits_(waits), pauses_(pauses) {}
    void waitForData() override {
        ++waits_;
        sleepUpTo(std::chrono::milliseconds(1));
    }
    void pause(std::chrono::nanoseconds duration) override {
        if (pauses_ != nullptr) ++*pauses_;
        longestPause = std::max(longestPause.load(), duration.count());
        sleepUpTo(std::min<std::chrono::nanoseconds>(duration, std::chrono::milliseconds(1)));
    }
    // Bytes are always waiting.
    bool waitForInput(std::chrono::milliseconds) override { return true; }
    void wake() override {
        std::lock_guard lock(mutex_);
        woken_ = true;
        condition_.notify_all();
    }

    std::atomic<std::int64_t> longestPause{0};  // nanoseconds

private:
    void sleepUpTo(std::chrono::nanoseconds duration) {
        std::unique_lock lock(mutex_);
        condition_.wait_for(lock, duration, [this] { return woken_; });
    }

    std::atomic<long>& waits_;
    std::atomic<long>* pauses_;
    std::mutex mutex_;
    std::condition_variable condition_;
    bool woken_ = false;
};

inline auto countingWaitFactory(std::atomic<long>& waits) {
    return [&waits](const std::string&) -> std::unique_ptr<PortDataWait> { return std::make_unique<CountingWait>(waits); };
}

}  // namespace stillpoint::headset_test
