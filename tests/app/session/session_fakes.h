// The session tests' rig: a state record, the fakes of every port (tests/support/port_fakes.h, each
// with a log of its own) and an event handler wired to them.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "event_handler.h"
#include "port_fakes.h"

namespace stillpoint::session_test {

using test_support::FakeClock;
using test_support::FakeDisplay;
using test_support::FakeHeadset;
using test_support::FakeSound;
using test_support::FakeUi;

// A heap-allocated state, fakes of every port and a handler wired to them.
struct SessionRig {
    std::unique_ptr<ProgramState> statePtr = std::make_unique<ProgramState>();
    ProgramState& state = *statePtr;
    FakeUi ui;
    FakeDisplay display;
    FakeSound sound;
    FakeHeadset headset;
    FakeClock clock;
    SessionEventHandler handler{state, SessionPorts{ui, display, sound, headset, clock}};

    SessionRig() { clock.second = 42; }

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
