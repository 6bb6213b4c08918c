// The threshold sound thread: every 42 ms one step of a requested fade in or fade out.
//
// While no fade is requested the thread sleeps until the next request (announceFadeRequest), so an
// idle sound costs no wake-ups; a request is taken up at once and its steps follow every 42 ms.
//
// The program starts it once at start-up and keeps it for its whole life; stop() and the
// destructor exist so that tests can run it for a while and end it.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "program_state.h"
#include "session_ports.h"

namespace stillpoint {

// One round of the sound thread: with the threshold sound switched on, one step of a requested
// fade in (starting the loop at its first step) and then one step of a requested fade out.
// A fade takes 19 rounds: 18 levels of the fade table and the end.
void runFadeRound(ProgramState& state, SoundOutput& sound);

// Wakes the sound thread for a fade request just set (fadeInRequest or fadeOutRequest). Any thread.
void announceFadeRequest(ProgramState& state);

class SoundThread {
public:
    static constexpr std::chrono::milliseconds kPeriod{42};

    SoundThread(ProgramState& state, SoundOutput& sound, std::chrono::milliseconds period = kPeriod);
    ~SoundThread();
    SoundThread(const SoundThread&) = delete;
    SoundThread& operator=(const SoundThread&) = delete;

    // Starts the rounds; does nothing when they run already.
    void start();
    // Ends the rounds and waits for the thread; safe to call when it does not run.
    void stop();

private:
    void run(std::stop_token stopToken);

    ProgramState& state_;
    SoundOutput& sound_;
    std::chrono::milliseconds period_;
    std::mutex wakeMutex_;
    std::condition_variable_any wake_;
    std::jthread thread_;
};

}  // namespace stillpoint
