// The event relay: the handler's pauses (the connect sound's, the end sounds') never hold the thread
// that delivers the library's events, events that arrive meanwhile are handled afterwards in the
// order they came, and a shutdown cuts a pause short. The delivering thread is the test's own, the
// pauses are held on a gate of the session clock until the test opens it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>

#include "control_ids.h"
#include "event_handler.h"
#include "event_relay.h"
#include "picture_files.h"
#include "port_fakes.h"
#include "sound_files.h"
#include "wait_until.h"

namespace stillpoint::session_test {
namespace {

using test_support::CallLog;
using test_support::enableEntry;
using test_support::FakeDisplay;
using test_support::FakeHeadset;
using test_support::FakeSound;
using test_support::FakeUi;
using test_support::textEntry;

// A clock whose pauses of `gatedMs` wait until the test opens the gate (or a stop request); every
// other sleep passes at once. Sleeps are logged as "sleep <ms>".
class GateClock final : public SessionClock {
public:
    GateClock(CallLog& log, int gatedMs) : log_(log), gatedMs_(gatedMs) {}
    // A pause on the caller's own thread (a handler without a relay) is held too, at most 60 s.
    void sleepMs(int ms) override {
        std::stop_source none;
        sleepUnlessStopped(ms, none.get_token());
    }
    bool sleepUnlessStopped(int ms, std::stop_token stop) override {
        log_.add("sleep " + std::to_string(ms));
        if (ms == gatedMs_) {
            std::unique_lock lock(mutex_);
            ++held_;
            changed_.notify_all();
            changed_.wait_for(lock, stop, std::chrono::seconds(60), [this] { return open_; });
        }
        return !stop.stop_requested();
    }
    LocalTime localNow() override { return {2025, 11, 2, 7, 5, 9}; }
    int utcSecond() override { return 0; }

    bool awaitHeld() {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(30), [this] { return held_ > 0; });
    }
    void open() {
        std::lock_guard lock(mutex_);
        open_ = true;
        changed_.notify_all();
    }

private:
    CallLog& log_;
    const int gatedMs_;
    std::mutex mutex_;
    std::condition_variable_any changed_;
    int held_ = 0;
    bool open_ = false;
};

QmxEvent stateEvent(int code) { return QmxEvent{QMX_EVENT_STATE, code, {}, 0, 0}; }
QmxEvent meditation(float value) {
    return QmxEvent{QMX_EVENT_RESULT, QMX_SIG_MEDITATION, {std::bit_cast<std::int32_t>(value)}, 0, 0};
}

class EventRelayTest : public ::testing::Test {
protected:
    explicit EventRelayTest(int gatedMs = 500) : clock(log, gatedMs) {
        for (std::size_t b = 0; b < kBandCount; ++b) state.bandPower[b] = 1000.0F;
        state.idle = true;
    }
    ~EventRelayTest() override { relay.shutdown(); }

    // Delivers on another thread, as the library's dispatcher does; true when the delivery returned
    // while the pause is still held.
    bool deliverReturns(const QmxEvent& event) {
        auto delivered = std::async(std::launch::async, [this, event] { handler.handleEvent(event); });
        return delivered.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    }
    std::ptrdiff_t position(const std::string& entry) const {
        const std::vector<std::string> entries = log.entries();
        return std::find(entries.begin(), entries.end(), entry) - entries.begin();
    }

    CallLog log;
    ProgramState state;
    FakeUi ui{log};
    FakeDisplay display{log};
    FakeSound sound{log};
    FakeHeadset headset{log};
    GateClock clock;
    EventRelay relay{clock, EventRelay::Mode::OwnThread};
    SessionEventHandler handler{state, SessionPorts{ui, display, sound, headset, clock, nullptr, nullptr, &relay}};
};

TEST_F(EventRelayTest, TheConnectSoundsPauseNeverHoldsTheLibrarysStopAndRelease) {
    state.connectSoundOn = true;
    ASSERT_TRUE(deliverReturns(meditation(50.0F)));  // the first counted second
    ASSERT_TRUE(clock.awaitHeld());
    EXPECT_FALSE(state.idle) << "the session began before the pause";

    // Stop and Uninit during the pause: the library finds its stopped and released events taken.
    ASSERT_TRUE(deliverReturns(stateEvent(QMX_STATE_STOPPED)));
    ASSERT_TRUE(deliverReturns(stateEvent(QMX_STATE_RELEASED)));
    EXPECT_EQ(state.stoppedEvents, 1u);
    EXPECT_EQ(state.releasedEvents, 1u);
    EXPECT_EQ(state.sampleIndex, 0) << "nothing after the pause has run yet";

    clock.open();
    ASSERT_TRUE(relay.waitUntilDrained({}));
    // What the user hears and sees keeps its order: the sound, the pause, the first second, the end.
    const std::string startClock = textEntry(IDC_START_CLOCK, "07:05:09  02/11/2025");
    EXPECT_LT(position(std::string("play ") + kConnectSound), position("sleep 500"));
    EXPECT_LT(position("sleep 500"), position(startClock));
    EXPECT_LT(position(startClock), position(enableEntry(IDC_START, true)));
    EXPECT_EQ(state.sampleIndex, 1);
    EXPECT_TRUE(state.idle);
    EXPECT_FALSE(state.algoInited);

    // Nothing held: the next event is handled at once on the delivering thread.
    log.clear();
    handler.handleEvent(stateEvent(QMX_STATE_READY));
    EXPECT_THAT(log.entries(), ::testing::Contains(enableEntry(IDC_PAUSE, true)));
}

class EndSoundRelayTest : public EventRelayTest {
protected:
    EndSoundRelayTest() : EventRelayTest(1100) {}
};

TEST_F(EndSoundRelayTest, TheEndSoundsPausesNeverHoldTheLibrarysRelease) {
    state.timerOn = true;
    state.timerFired = true;
    state.stopRuleOn = true;
    state.stopRuleFired = true;
    state.idle = false;
    ASSERT_TRUE(deliverReturns(stateEvent(QMX_STATE_RELEASED)));
    ASSERT_TRUE(clock.awaitHeld());
    EXPECT_FALSE(state.idle);
    clock.open();
    ASSERT_TRUE(relay.waitUntilDrained({}));
    EXPECT_THAT(log.entries(),
                ::testing::ElementsAre(
                    "sleep 1100", "volume 65535", std::string("play ") + kTimerEndSound, "sleep 1100", "volume 65535",
                    std::string("play ") + kStopRuleEndSound, "picture signal images/connect_nosignal0.bmp",
                    std::string("picture status ") + kBlankStatusPicture, "reader stop", "connection release",
                    textEntry(IDC_PAUSE, "Pause"), enableEntry(IDC_PAUSE, false), enableEntry(IDC_STOP, false),
                    enableEntry(IDC_START, true)));
    EXPECT_TRUE(state.idle);
    EXPECT_FALSE(state.timerFired);
}

TEST_F(EventRelayTest, ShutdownCutsThePauseShortAndDropsWhatWaits) {
    state.connectSoundOn = true;
    ASSERT_TRUE(deliverReturns(meditation(50.0F)));
    ASSERT_TRUE(clock.awaitHeld());
    ASSERT_TRUE(deliverReturns(stateEvent(QMX_STATE_STOPPED)));
    relay.shutdown();  // returns although the gate stays shut
    EXPECT_EQ(state.sampleIndex, 0);
    EXPECT_FALSE(state.idle) << "the queued stopped state was dropped";
    EXPECT_TRUE(relay.waitUntilDrained({}));
    handler.handleEvent(stateEvent(QMX_STATE_STOPPED));  // afterwards events are handled at once
    EXPECT_TRUE(state.idle);
}

}  // namespace
}  // namespace stillpoint::session_test
