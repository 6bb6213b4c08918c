// Fakes of the session's ports that record every request, safe to use from several threads.
#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "event_handler.h"
#include "session_ports.h"

namespace stillpoint::session_test {

class RecordingUi : public UiRequests {
public:
    struct Text {
        int control;
        std::string text;
        bool operator==(const Text&) const = default;
    };
    void postSetText(int controlId, std::string utf8Text) override {
        std::lock_guard lock(mutex_);
        texts_.push_back({controlId, std::move(utf8Text)});
    }
    void postEnableControl(int controlId, bool enable) override {
        std::lock_guard lock(mutex_);
        enables_.emplace_back(controlId, enable);
    }
    void postClickStop() override {
        std::lock_guard lock(mutex_);
        ++stopClicks_;
    }

    std::vector<Text> texts() const {
        std::lock_guard lock(mutex_);
        return texts_;
    }
    std::vector<std::pair<int, bool>> enables() const {
        std::lock_guard lock(mutex_);
        return enables_;
    }
    int stopClicks() const {
        std::lock_guard lock(mutex_);
        return stopClicks_;
    }
    // The last text posted to the control, if any.
    std::optional<std::string> lastText(int control) const {
        std::lock_guard lock(mutex_);
        for (auto it = texts_.rbegin(); it != texts_.rend(); ++it) {
            if (it->control == control) {
                return it->text;
            }
        }
        return std::nullopt;
    }
    void clear() {
        std::lock_guard lock(mutex_);
        texts_.clear();
        enables_.clear();
        stopClicks_ = 0;
    }

private:
    mutable std::mutex mutex_;
    std::vector<Text> texts_;
    std::vector<std::pair<int, bool>> enables_;
    int stopClicks_ = 0;
};

// Entries recorded from several threads, read back in order.
class EntryLog {
public:
    std::vector<std::string> log() const {
        std::lock_guard lock(mutex_);
        return log_;
    }
    void clear() {
        std::lock_guard lock(mutex_);
        log_.clear();
    }

protected:
    void record(std::string entry) {
        std::lock_guard lock(mutex_);
        log_.push_back(std::move(entry));
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::string> log_;
};

class RecordingDisplay : public Display, public EntryLog {
public:
    void showPicture(PictureSlot slot, std::string relativePath) override {
        record(slotName(slot) + ":" + relativePath);
    }
    void clearHeadsetPicture() override { record("clear-headset"); }
    void showThresholdIndicator(bool reached) override { record(reached ? "indicator:on" : "indicator:off"); }
    void requestChartRedraw() override { record("chart"); }
    void requestFullChartRedraw() override { record("full-chart"); }

private:
    static std::string slotName(PictureSlot slot) {
        switch (slot) {
            case PictureSlot::Signal: return "signal";
            case PictureSlot::Status: return "status";
            case PictureSlot::Headset: return "headset";
        }
        return "?";
    }
};

class RecordingSound : public SoundOutput, public EntryLog {
public:
    void playOnce(const std::string& relativePath) override { record("once:" + relativePath); }
    void playLooping(const std::string& relativePath) override { record("loop:" + relativePath); }
    void stopAll() override { record("stop"); }
    void setVolume(std::uint16_t level) override {
        char text[16];
        std::snprintf(text, sizeof text, "vol:%04X", level);
        record(text);
    }
};

class RecordingHeadset : public HeadsetControl, public EntryLog {
public:
    void stopReader() override { record("stop-reader"); }
    void releaseConnection() override { record("release-connection"); }
};

// A clock that never sleeps: it records the sleeps asked for.
class FakeClock : public SessionClock {
public:
    void sleepMs(int milliseconds) override {
        std::lock_guard lock(mutex_);
        sleeps_.push_back(milliseconds);
    }
    LocalTime localNow() override { return {2025, 11, 2, 7, 5, 9}; }
    int utcSecond() override { return 42; }
    std::vector<int> sleeps() const {
        std::lock_guard lock(mutex_);
        return sleeps_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<int> sleeps_;
};

// A heap-allocated state, fakes of every port and a handler wired to them.
struct SessionRig {
    std::unique_ptr<ProgramState> statePtr = std::make_unique<ProgramState>();
    ProgramState& state = *statePtr;
    RecordingUi ui;
    RecordingDisplay display;
    RecordingSound sound;
    RecordingHeadset headset;
    FakeClock clock;
    SessionEventHandler handler{state, SessionPorts{ui, display, sound, headset, clock}};

    void setPowers(float delta, float theta, float alpha1, float alpha2, float beta1, float beta2, float gamma1,
                   float gamma2) {
        const float p[] = {delta, theta, alpha1, alpha2, beta1, beta2, gamma1, gamma2};
        for (std::size_t b = 0; b < kBandCount; ++b) {
            state.bandPower[b] = p[b];
        }
    }
    // The band powers of the worked example: six-band sum 10000, total 10500.
    void setExamplePowers() { setPowers(2500, 900, 3600, 1600, 700, 700, 300, 200); }
    void tick(float value = 50.0F) { handler.handleMeditationResult(value); }
    void ticks(int count) {
        for (int k = 0; k < count; ++k) {
            tick();
        }
    }
    std::uint8_t level100(int i) const { return historyAt(state.level100History, i); }
    std::uint8_t level200(int i) const { return historyAt(state.level200History, i); }
};

}  // namespace stillpoint::session_test
