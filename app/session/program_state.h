// ProgramState: the one record of the program that every thread shares.
//
// How it is reached: the program creates exactly one instance at start-up (on the heap: the
// histories alone take some 600 kB), owns it for the whole run and passes it by reference to
// everything that needs it: the window, the event handler, the sound thread, the headset control
// and the watchdog. There is no global; the algorithm library's callback finds the event handler,
// and through it this record, by the user-data word it was registered with (event_callback.h).
//
// Threads: the UI thread, the algorithm library's dispatcher thread (event handler), the packet
// reader, the signal watchdog and the threshold sound thread all read and write it without a lock.
// Every field that more than one thread touches is a std::atomic of one word (plain loads and
// stores, sequentially consistent); readers tolerate values one tick old. Fields that only the
// dispatcher thread uses (the ratio rings, the interference window) are plain. The only
// coordination beyond that is the chart lock of the chart painter (`chartReady`, `chartHold`).
//
// Texts are not kept here: every text is posted to the window as its own copy (UiRequests).
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

#include "algo_entry_points.h"
#include "chart_geometry.h"

namespace stillpoint {

// The eight EEG bands, in the order of the headset's band-power values.
enum class Band : int { Delta = 0, Theta, Alpha1, Alpha2, Beta1, Beta2, Gamma1, Gamma2 };
inline constexpr std::size_t kBandCount = 8;
// The six bands Delta to Beta2, which feed the level formula's ratio rings.
inline constexpr std::size_t kRingBandCount = 6;
inline constexpr std::size_t idx(Band b) { return static_cast<std::size_t>(b); }

// Entries of every history; entry 0 is never written. A session ends once the index passes 50000.
inline constexpr std::size_t kHistorySize = 51000;
inline constexpr int kHistoryLimit = 50000;

// One byte per second of the session, readable by the chart while the handler writes.
using ByteHistory = std::array<std::atomic<std::uint8_t>, kHistorySize>;

// Reads entry i of a history; an index outside the array reads as 0.
inline std::uint8_t historyAt(const ByteHistory& history, std::int64_t i) {
    return (i >= 0 && i < static_cast<std::int64_t>(kHistorySize)) ? history[static_cast<std::size_t>(i)].load()
                                                                   : std::uint8_t{0};
}

// Writes entry i of a history (0-255); an index outside the array is not written.
inline void setHistory(ByteHistory& history, std::int64_t i, int value) {
    if (i >= 0 && i < static_cast<std::int64_t>(kHistorySize)) {
        history[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value);
    }
}

template <typename T>
using PerBand = std::array<std::atomic<T>, kBandCount>;

static_assert(std::atomic<bool>::is_always_lock_free);
static_assert(std::atomic<std::int32_t>::is_always_lock_free);
static_assert(std::atomic<float>::is_always_lock_free);
static_assert(std::atomic<double>::is_always_lock_free);
static_assert(std::atomic<std::int64_t>::is_always_lock_free);
static_assert(std::atomic<std::uint8_t>::is_always_lock_free);

struct ProgramState {
    ProgramState() = default;
    ProgramState(const ProgramState&) = delete;
    ProgramState& operator=(const ProgramState&) = delete;

    // 1. Connection and threads. The packet reader thread itself belongs to the headset control.
    std::atomic<std::int32_t> connectionId{-1};    // link-library connection id; -1 = none
    std::atomic<bool> portFound{false};            // a headset port was found before
    std::atomic<std::int32_t> comPort{0};          // number of that port
    std::atomic<std::int32_t> headsetKind{0};      // headset model shown in the headset picture
    std::atomic<std::int32_t> poorSignalValue{0};  // last poor-signal value from the headset
    std::atomic<std::int32_t> watchdogSecond{0};   // UTC second read at the watchdog's check
    // When the packet reader last read a good packet (SessionClock::monotonicMs); -1 before any.
    std::atomic<std::int64_t> lastPacketMs{-1};

    // 2. Algorithm library status.
    std::atomic<bool> algoInited{false};
    std::atomic<bool> algoRunning{false};
    std::atomic<std::int32_t> algoTypes{0};
    AlgoEntryPoints algoEntry;
    // How many stopped and released states of the library reached the program (counted as they
    // arrive): the session control tells from them whether an Uninit dropped its events.
    std::atomic<std::uint32_t> stoppedEvents{0};
    std::atomic<std::uint32_t> releasedEvents{0};

    // 3. Session lifecycle flags.
    std::atomic<bool> idle{true};
    std::atomic<bool> sessionRunning{false};
    std::atomic<bool> signalLost{false};
    std::atomic<bool> skipPending{true};
    std::atomic<bool> silenceOnStopped{true};
    std::atomic<bool> timerFired{false};
    std::atomic<bool> stopRuleFired{false};
    std::atomic<bool> paused{false};  // the library reported its paused state last
    // The session was ended at its full history; later drawings show it instead of ending it again.
    std::atomic<bool> historyEnded{false};

    // 4. Settings: written by the UI thread (settings file, controls), read everywhere.
    // Initial values are those of the default settings text until the settings file is applied.
    std::atomic<std::int32_t> threshold{55};      // 40, 50, 55, 60, 70, 80, 90, 100
    std::atomic<std::int32_t> soundWhenBelow{0};  // 0: sound at or above the threshold; 1: below
    std::atomic<std::int32_t> soundIsNoise{0};    // 0: tone; 1: white noise
    std::atomic<bool> thresholdSoundOn{true};
    std::atomic<bool> connectSoundOn{false};
    std::atomic<bool> peakSoundOn{false};
    std::atomic<std::int32_t> levelScale{1};  // 1: 0-200 scale; 2: 0-100 scale (also pixels per unit)
    std::atomic<bool> averaging1s{false};     // true: "1 s"; false: mean of four seconds
    std::atomic<bool> skipFirst30{false};
    std::atomic<bool> timerOn{false};
    std::atomic<std::int32_t> timerSeconds{120};  // 60 ... 3600
    std::atomic<bool> stopRuleOn{false};
    std::atomic<std::int32_t> stopLevel{45};          // 45 ... 80
    std::atomic<std::int32_t> stopWindowSeconds{60};  // 20, 30, 60, 120
    std::atomic<bool> window100s{true};
    std::atomic<bool> chartBinAverage{true};
    std::atomic<bool> showLevel{false};
    std::atomic<bool> showDistraction{false};
    std::atomic<bool> showSinking{true};
    PerBand<bool> showBand{};
    std::atomic<bool> spareOptionA{false};
    std::atomic<bool> spareOptionB{false};
    std::atomic<bool> spareOptionC{false};  // always forced off
    // The thirty codes of the settings file and a terminating NUL (UI thread only).
    std::array<char, 31> settingsText{};

    // 5. Band input: latest band power of each band (written by the packet reader).
    PerBand<float> bandPower{};

    // 6. Per-second computation state.
    std::atomic<std::int32_t> algoIndex{0};
    std::atomic<std::int32_t> sampleIndex{0};
    std::atomic<std::int32_t> sessionSeconds{0};
    std::atomic<std::int32_t> sessionClock{0};
    std::atomic<std::int32_t> lastTickSecond{0};
    std::atomic<float> sixBandPower{0.0F};
    std::atomic<float> totalPower{0.0F};
    std::atomic<double> powerSamples{0.0};
    std::array<std::array<float, 4>, kRingBandCount> ratioRing{};  // dispatcher thread only
    std::atomic<std::int32_t> ringIndex{0};
    std::array<std::int32_t, 3> interferenceWindow{};  // dispatcher thread only
    std::atomic<std::int32_t> interferenceSlot{0};
    std::atomic<bool> interferenceShown{false};
    std::atomic<std::int32_t> level{0};
    std::atomic<std::int32_t> distraction{0};
    std::atomic<std::int32_t> sinking{0};

    // 7. Session histories, indexed by sampleIndex.
    ByteHistory level200History{};
    ByteHistory level100History{};
    ByteHistory distractionHistory{};
    ByteHistory sinkingHistory{};
    std::array<ByteHistory, kBandCount> bandHistory{};

    // 8. Session statistics.
    PerBand<float> bandPowerSum{};
    PerBand<float> bandRatioSum{};
    PerBand<std::int32_t> bandMeanPower{};
    PerBand<std::int32_t> bandMaxPower{};
    PerBand<float> bandMeanRatio{};
    std::atomic<std::int32_t> level100Sum{0};
    std::atomic<std::int32_t> level200Sum{0};
    std::atomic<std::int32_t> meanLevel100{0};
    std::atomic<std::int32_t> meanLevel200{0};
    std::atomic<std::int32_t> maxLevel100{0};
    std::atomic<std::int32_t> maxLevel200{0};
    std::atomic<std::int32_t> distractionSum{0};
    std::atomic<std::int32_t> sinkingSum{0};
    std::atomic<std::int32_t> meanDistraction{0};
    std::atomic<std::int32_t> meanSinking{0};
    std::atomic<std::int32_t> maxDistraction{0};
    std::atomic<std::int32_t> maxSinking{0};
    std::atomic<std::int32_t> meditationSeconds{0};
    std::atomic<std::int32_t> above90Seconds{0};
    std::atomic<std::int32_t> run50{0}, run60{0}, run70{0}, run80{0}, run90{0}, run100{0};
    std::atomic<std::int32_t> mst50{0}, maxSolid60{0}, mst70{0}, mst80{0}, mst90{0}, mst100{0};

    // 9. Sound state.
    std::atomic<bool> tonePlaying{false};
    std::atomic<bool> noisePlaying{false};
    std::atomic<bool> soundAudible{false};
    std::atomic<std::int32_t> fadeStep{0};  // 18 down to 0
    std::atomic<bool> fadeInRequest{false};
    std::atomic<bool> fadeOutRequest{false};
    std::atomic<std::uint32_t> fadeRequestCount{0};  // counts requests; the sound thread sleeps on it when idle
    std::atomic<std::uint32_t> fadeStartVolume{0};
    std::atomic<std::uint32_t> savedVolume{0};  // output volume at program start, restored at exit

    // 10. Pictures and indicators (the pictures themselves live in the window's slots).
    std::atomic<std::int32_t> signalLevel{0};       // connection quality 0-5
    std::atomic<std::int32_t> shownSignalLevel{0};  // quality whose picture was drawn last

    // 11. Chart state (chart painter).
    std::atomic<bool> chartReady{true};  // no chart drawing in progress
    std::atomic<bool> chartHold{false};  // a full-view redraw is pending
    std::atomic<bool> windowMode{false};
    std::atomic<std::int32_t> chartTop{kChartTop};
    std::atomic<std::int32_t> plotRight{0};
    std::atomic<std::int32_t> plotWidth{0};
    std::atomic<std::int32_t> chartSpan{0};
    std::atomic<std::int32_t> windowEnd{0};
};

}  // namespace stillpoint
