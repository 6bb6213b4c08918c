// Fuzzes sequences of QMX_SIG_DataStream calls (type, count, values) mixed with Start, Pause and Stop on
// a running library. Checks that every answer is one the call can give, that the state only ever moves
// along the state machine (the processing thread's own steps included), and that the event list stays
// within its capacity plus the few events of calls already past their wait for room.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "QmxCalcDll.h"
#include "data_intake.h"
#include "library_state.h"
#include "message_list.h"

namespace {

int ignoreEvent(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t) { return 0; }

// StateWord of a state and a reason (the header declares them in two enumerations).
constexpr int32_t word(int32_t state, int32_t reason) { return state | reason; }

bool isRunning(int32_t state) {
    return state == QMX_STATE_RUNNING || state == QMX_STATE_BASELINE || state == QMX_STATE_RESERVED;
}

bool legal(int32_t from, int32_t to) {
    if (from == to) return true;
    const int32_t fromState = from & QMX_STATE_MASK;
    const bool startable =
        fromState == QMX_STATE_READY || fromState == QMX_STATE_STOPPED || fromState == QMX_STATE_PAUSED;
    const bool active = isRunning(fromState) || fromState == QMX_STATE_PAUSED || fromState == QMX_STATE_BULK;
    const int32_t pausedBySignal = word(QMX_STATE_PAUSED, QMX_REASON_SIGNAL);
    switch (to) {
        case QMX_STATE_RUNNING: return startable || fromState == QMX_STATE_BASELINE;
        case QMX_STATE_BASELINE: return startable;
        case word(QMX_STATE_PAUSED, QMX_REASON_USER):
        case word(QMX_STATE_PAUSED, QMX_REASON_SIGNAL): return isRunning(fromState);
        case word(QMX_STATE_RUNNING, QMX_REASON_SIGNAL): return from == pausedBySignal;
        case word(QMX_STATE_STOPPED, QMX_REASON_SIGNAL): return isRunning(fromState) || fromState == QMX_STATE_PAUSED;
        case QMX_STATE_BULK: return isRunning(fromState) || from == pausedBySignal;
        case QMX_STATE_STOPPED: return fromState == QMX_STATE_BULK;
        case word(QMX_STATE_STOPPED, QMX_REASON_USER): return active;
        default: return false;
    }
}

// The processing thread moves the state on its own, at any moment between two calls: a baseline no
// algorithm wants becomes RUNNING, finished recorded data STOPPED.
int32_t processed(int32_t word) {
    if (word == QMX_STATE_BASELINE) return QMX_STATE_RUNNING;
    if ((word & QMX_STATE_MASK) == QMX_STATE_BULK) return QMX_STATE_STOPPED;
    return word;
}

// One call's change, with the processing thread's own step before it, after it, or both.
bool legalAround(int32_t from, int32_t to) {
    for (const int32_t before : {from, processed(from)}) {
        if (legal(before, to)) return true;
        if (to == QMX_STATE_STOPPED && legal(before, QMX_STATE_BULK)) return true;
        if (to == QMX_STATE_RUNNING && legal(before, QMX_STATE_BASELINE)) return true;
    }
    return false;
}

void check(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "broken: %s\n", what);
        std::abort();
    }
}

class Input {
public:
    Input(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    bool empty() const { return position_ >= size_; }
    uint8_t byte() { return empty() ? 0 : data_[position_++]; }
    int16_t value() { return static_cast<int16_t>(byte() | (byte() << 8)); }

private:
    const uint8_t* data_;
    size_t size_;
    size_t position_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    QMX_SIG_RegisterCallback(&ignoreEvent, 0);
    return QMX_SIG_Init(QMX_SIG_ALL, "/nonexistent") == QMX_RET_OK ? 0 : 1;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const int16_t poorValues[] = {0, 0, 0, 0, 200, 200, 200, 25, 29, 53, 54, 24, -5, 1};
    static const int counts[] = {512, 512, 511, 513, 1, 0, -1, 1024, 1000};
    static std::vector<int16_t> samples(1024);

    // A running library with a fresh gate: a value while stopped resets it.
    QMX_SIG_Stop();
    int16_t settle = 53;
    QMX_SIG_DataStream(QMX_DATA_POOR_SIGNAL, &settle, 1);
    QMX_SIG_Start(0);
    // Recorded data stays the caller's: every recording lives until the Stop below drops the reference.
    std::vector<std::vector<int16_t>> recordings;

    Input input(data, size);
    int32_t previous = qmx::currentStateWord();
    while (!input.empty()) {
        const uint8_t op = input.byte();
        int result = 0;
        switch (op % 10) {
            case 0:
            case 1: {
                const int count = counts[input.byte() % std::size(counts)];
                std::fill(samples.begin(), samples.end(), input.value());
                result = QMX_SIG_DataStream(QMX_DATA_RAW, samples.data(), count);
                check(result == 0 || result == 6 || result == 7 || result == 8, "raw block answer");
                break;
            }
            case 2:
            case 3:
            case 4: {
                const int16_t value =
                    (op & 0x80) != 0 ? input.value() : poorValues[input.byte() % std::size(poorValues)];
                result = QMX_SIG_DataStream(QMX_DATA_POOR_SIGNAL, &value, (op & 0x40) != 0 ? 2 : 1);
                check(result == 0 || result == 1 || result == 7, "poor-signal answer");
                break;
            }
            case 5: {
                const int16_t value = input.value();
                const int type = (op & 0x80) != 0 ? QMX_DATA_ATTENTION : QMX_DATA_MEDITATION;
                result = QMX_SIG_DataStream(type, &value, 1);
                check(result == 0 || result == 8, "value answer");
                break;
            }
            case 6: {
                const int blocks = input.byte() % 3;
                std::vector<int16_t>& recording = recordings.emplace_back(
                    static_cast<size_t>(blocks) * 512 + ((op & 0x80) != 0 ? 100 : 0), input.value());
                result = QMX_SIG_DataStream(QMX_DATA_RECORDED, recording.empty() ? nullptr : recording.data(),
                                            static_cast<int>(recording.size()));
                check(result == 0 || result == 7 || result == 8, "recorded data answer");
                break;
            }
            case 7: {
                const int16_t value = input.value();
                const int type = static_cast<int8_t>(input.byte());
                result = QMX_SIG_DataStream(type, &value, 1);
                check(result != 5 && result != 11, "any type answer");
                break;
            }
            case 8: QMX_SIG_Start(input.byte() & 1); break;
            case 9: (op & 0x80) != 0 ? QMX_SIG_Pause() : QMX_SIG_Stop(); break;
        }
        const int32_t now = qmx::currentStateWord();
        check(legalAround(previous, now), "state change");
        previous = now;
        check(qmx::heldRecoveryBlocks() <= 4, "recovery ring");
        check(qmx::listCount(qmx::library.eventList.load()) <= static_cast<long>(qmx::kListCapacity) + 4,
              "event list bound");
    }
    QMX_SIG_Stop();
    return 0;
}
