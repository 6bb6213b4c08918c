// Fakes for the headset control's tests: a scripted link library, a port list and waits for port
// data; the fakes of the window, sound, clock and session control are those of tests/support
// (port_fakes.h), written into the same call log. All are safe to use from several threads.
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

#include "headset_link.h"
#include "port_fakes.h"
#include "serial_port_lookup.h"

namespace stillpoint::headset_test {

// The port the fakes' headset answers on.
inline const std::string kPort = "\\\\.\\COM1";

using test_support::CallLog;
using test_support::enableEntry;
using test_support::FakeClock;
using test_support::FakeCommands;
using test_support::FakeConnector;
using test_support::FakeDisplay;
using test_support::FakeHeadset;
using test_support::FakeRecorder;
using test_support::FakeSound;
using test_support::FakeUi;
using test_support::textEntry;

// A link library of scripted ports. Connection ids are handed out from 0 up; a connection is open
// on at most one port. Every call is logged as "link <call> <id> [<arg>]" except the value
// reads. Reading or connecting an id that is not allocated is recorded as a violation.
class FakeLink final : public HeadsetLink {
public:
    using Packet = std::map<int, float>;  // data type -> value

    explicit FakeLink(CallLog& calls) : calls_(calls) {}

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
        calls_.add("link new " + std::to_string(id));
        return id;
    }
    int connectSerial(int id, const std::string& name, int baud) override {
        std::lock_guard lock(mutex_);
        calls_.add("link connect " + std::to_string(id) + " " + name + " " + std::to_string(baud));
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
        calls_.add("link disconnect " + std::to_string(id));
        open_.erase(id);
    }
    void freeConnection(int id) override {
        std::lock_guard lock(mutex_);
        calls_.add("link free " + std::to_string(id));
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

    CallLog& calls_;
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
    return
        [&waits](const std::string&) -> std::unique_ptr<PortDataWait> { return std::make_unique<CountingWait>(waits); };
}

}  // namespace stillpoint::headset_test
