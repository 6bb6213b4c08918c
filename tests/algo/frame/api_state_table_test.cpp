// Every exported control and data call from every state the host can reach: the return code, the state
// events it posts and the state it leaves behind.
//
// Each row reaches its state, makes its call, waits for the events the call should post and then probes the
// state: Stop (QMX_RET_OK when the state was active, QMX_RET_NOT_ACTIVE otherwise) and Start(0) (RUNNING). The whole run of state
// events from the call to the probe's RUNNING must match, so an event too many shows up as well.
#include <gtest/gtest.h>

#include <vector>

#include "library_fixture.h"

namespace qmx::algo_test {
namespace {

// Runs a table that pairs seven starting states with fourteen calls. For each row `reach` brings
// the one shared library into the starting state, `make` performs the call, and the test then
// probes with Stop and Start and compares all events recorded since the call. The library is not
// rebuilt between rows, so each row begins from whatever the last probe left, and `reach` must
// cope with a running, stopped or released library. Marks into the recorder keep the events of the
// setup apart from those of the row.
enum class From { Ready, Running, PausedByHost, PausedBySignal, StoppedByHost, StoppedBySignal, Bulk };
// LostAndRegained: four off-head values, then four perfect ones (the contact lost, then back).
enum class Call {
    Start0,
    Start1,
    Pause,
    Stop,
    Register,
    Init,
    Uninit,
    SetConfig,
    Raw,
    Attention,
    Meditation,
    Poor53,
    Recorded,
    LostAndRegained
};

// One table entry. `events` lists only what the call itself posts; the test appends the events of
// its probe.
struct Row {
    int line;
    From from;
    Call call;
    int returned;
    std::vector<Seen> events;
    // Not read for Uninit rows, because their probe takes another branch.
    bool activeAfter;  // RUNNING, PAUSED or BULK after the call
};

constexpr int32_t kRunning = QMX_STATE_RUNNING;
constexpr int32_t kBaseline = QMX_STATE_BASELINE;
// The event code combines a state with a reason, so the same state reached for another reason
// compares as different.
constexpr int32_t kPausedByHost = word(QMX_STATE_PAUSED, QMX_REASON_USER);
constexpr int32_t kStoppedByHost = word(QMX_STATE_STOPPED, QMX_REASON_USER);
constexpr int32_t kStoppedByCallback = word(QMX_STATE_STOPPED, QMX_REASON_CALLBACK);
constexpr int32_t kBulk = QMX_STATE_BULK;
// STOPPED without a reason marks a recording that ran to its end, as opposed to one stopped by the
// host or by a new callback.
constexpr int32_t kBulkDone = QMX_STATE_STOPPED;
constexpr int32_t kReleased = QMX_STATE_RELEASED;
constexpr int32_t kSignalPause = word(QMX_STATE_PAUSED, QMX_REASON_SIGNAL);
// Differs from kRunning by its reason: this one follows the return of the contact, kRunning
// follows a Start.
constexpr int32_t kSignalResume = word(QMX_STATE_RUNNING, QMX_REASON_SIGNAL);

const Seen kMedium = signal(QMX_SIGNAL_MEDIUM);
const Seen kNone = signal(QMX_SIGNAL_NONE);
const Seen kGood = signal(QMX_SIGNAL_GOOD);

// The signal levels of LostAndRegained, with `afterLoss` after the fourth off-head value and
// `afterReturn` after the fourth perfect one.
std::vector<Seen> lostAndRegained(std::vector<Seen> afterLoss, std::vector<Seen> afterReturn) {
    // With a pause and a resume passed in, the sequence is four NONE, the pause, four GOOD and the
    // resume: ten events. With two empty lists it is just the eight signal levels.
    std::vector<Seen> all{kNone, kNone, kNone, kNone};
    all.insert(all.end(), afterLoss.begin(), afterLoss.end());
    all.insert(all.end(), {kGood, kGood, kGood, kGood});
    all.insert(all.end(), afterReturn.begin(), afterReturn.end());
    return all;
}

// Recorded data long enough (400 blocks, 20 ms apart) to stay in BULK for the length of a row.
const std::vector<int16_t>& longRecording() {
    // 512 * 400 is 204,800 samples, about 8 seconds at the pace given above. The vector is built
    // on first use and then shared by all Bulk rows.
    static const std::vector<int16_t> samples(512 * 400, 3);
    return samples;
}

class StateTable : public LibraryTest {
protected:
    // READY can only be had from a fresh Init, so that case releases the library and starts over.
    // The other states share one route: stop, reset the signal gate, start, and then whatever
    // leads on from RUNNING. A failed ASSERT here leaves only this function, so the caller has to
    // check for it.
    void reach(From from) {
        if (from == From::Ready) {
            // The result is ignored because the library may already be released, for instance
            // after an Uninit row.
            QMX_SIG_Uninit();
            init();
            return;
        }
        // A null version is the sign that the previous row released the library. The fixture's
        // `init` also restores the callback, which Uninit dropped.
        if (QMX_SIG_SdkVersion() == nullptr) init();
        // Back to a stopped library with a fresh signal gate: a value in STOPPED resets the gate.
        size_t mark = recorder.size();
        // Usually ends the run left by the previous row's probe. After a fresh Init there is
        // nothing to stop, so the result is not checked.
        QMX_SIG_Stop();
        ASSERT_EQ(sendPoor(53), QMX_RET_OK);
        // Once this event is in, the events of the Stop above are in as well and fall before the
        // next mark.
        ASSERT_GE(recorder.waitFor(kMedium, mark), 0);

        // A new mark keeps the wait at the end from matching a state event of an earlier row.
        mark = recorder.size();
        ASSERT_EQ(QMX_SIG_Start(0), QMX_RET_OK);
        // The target for From::Running; the other cases replace it.
        Seen reached = state(kRunning);
        switch (from) {
            case From::PausedByHost:
                ASSERT_EQ(QMX_SIG_Pause(), QMX_RET_OK);
                reached = state(kPausedByHost);
                break;
            case From::PausedBySignal:
                // Four off-head values in a row are what it takes to pause a running analysis.
                for (int i = 0; i < 4; ++i) ASSERT_EQ(sendPoor(200), QMX_RET_OK);
                reached = state(word(QMX_STATE_PAUSED, QMX_REASON_SIGNAL));
                break;
            case From::StoppedByHost:
                ASSERT_EQ(QMX_SIG_Stop(), QMX_RET_OK);
                reached = state(kStoppedByHost);
                break;
            case From::StoppedBySignal:
                // Ten off-head values carry the library through the pause by signal and on to the
                // stop, so the wait looks for the stop and not the pause.
                for (int i = 0; i < 10; ++i) ASSERT_EQ(sendPoor(200), QMX_RET_OK);
                reached = state(word(QMX_STATE_STOPPED, QMX_REASON_SIGNAL));
                break;
            case From::Bulk:
                // The recording has to outlast the row's call and its probe, or the library would
                // reach STOPPED by itself and the row would test the wrong state.
                ASSERT_EQ(QMX_SIG_DataStream(QMX_DATA_RECORDED, longRecording().data(),
                                             static_cast<int>(longRecording().size())),
                          QMX_RET_OK);
                reached = state(kBulk);
                break;
            default: break;
        }
        // Waiting for the event, not just the return code, makes sure the setup's events are
        // recorded before the row takes its own mark.
        ASSERT_GE(recorder.waitFor(reached, mark), 0) << "could not reach " << reached;
    }

    // Performs one call and hands back its code unchanged, so that the test can compare it with
    // the row. It neither waits for events nor checks anything itself.
    int make(Call call) {
        static const Block raw = blockOf(5);
        // A single block, in contrast to `longRecording`, so that BULK ends quickly and both of
        // its events arrive within the row.
        static const int16_t recorded[512] = {};
        switch (call) {
            case Call::Start0: return QMX_SIG_Start(0);
            case Call::Start1: return QMX_SIG_Start(1);
            case Call::Pause: return QMX_SIG_Pause();
            case Call::Stop: return QMX_SIG_Stop();
            case Call::Register: return QMX_SIG_RegisterCallback(&EventRecorder::callback, kUserData);
            case Call::Init: return QMX_SIG_Init(kProgramSelection, directory().c_str());
            case Call::Uninit: return QMX_SIG_Uninit();
            case Call::SetConfig: return QMX_SIG_SetConfig(QMX_SIG_MEDITATION, 1, 0, 0);
            case Call::Raw: return sendRaw(raw);
            case Call::Attention: return sendValue(QMX_DATA_ATTENTION, 40);
            case Call::Meditation: return sendValue(QMX_DATA_MEDITATION, 57);
            case Call::Poor53: return sendPoor(53);
            case Call::Recorded: return QMX_SIG_DataStream(QMX_DATA_RECORDED, recorded, 512);
            case Call::LostAndRegained:
                // Stops at the first value refused, so QMX_RET_OK means that all eight were
                // accepted.
                for (int16_t value : {200, 200, 200, 200, 0, 0, 0, 0}) {
                    if (const int result = sendPoor(value); result != QMX_RET_OK) return result;
                }
                return QMX_RET_OK;
        }
        // Reached only by a value outside the enumeration, as each listed call returns above.
        return -1;
    }
};

// Built at run time from kMedium, kNone and kGood, which must therefore stay above it in this
// file. Two contrasts matter: a pause by the host refuses raw data and values, while a pause by
// signal admits them; and a lost contact pauses only a running analysis. From PausedBySignal,
// LostAndRegained brings the off-head values to 4 + 4 = 8, still short of a stop, so the contact's
// return resumes the run.
const Row kRows[] = {
    {__LINE__, From::Ready, Call::Start0, QMX_RET_OK, {state(kRunning)}, true},
    {__LINE__, From::Ready, Call::Start1, QMX_RET_OK, {state(kBaseline), state(kRunning)}, true},
    {__LINE__, From::Ready, Call::Pause, QMX_RET_OK, {}, false},
    {__LINE__, From::Ready, Call::Stop, QMX_RET_NOT_ACTIVE, {}, false},
    {__LINE__, From::Ready, Call::Register, QMX_RET_OK, {}, false},
    {__LINE__, From::Ready, Call::Init, QMX_RET_ALREADY_INIT, {}, false},
    {__LINE__, From::Ready, Call::Uninit, QMX_RET_OK, {state(kReleased)}, false},
    {__LINE__, From::Ready, Call::SetConfig, QMX_RET_OK, {}, false},
    {__LINE__, From::Ready, Call::Raw, QMX_RET_DATA_REFUSED, {}, false},
    {__LINE__, From::Ready, Call::Attention, QMX_RET_DATA_REFUSED, {}, false},
    {__LINE__, From::Ready, Call::Meditation, QMX_RET_DATA_REFUSED, {}, false},
    {__LINE__, From::Ready, Call::Poor53, QMX_RET_OK, {kMedium}, false},
    {__LINE__, From::Ready, Call::Recorded, QMX_RET_DATA_REFUSED, {}, false},
    {__LINE__, From::Ready, Call::LostAndRegained, QMX_RET_OK, lostAndRegained({}, {}), false},

    {__LINE__, From::Running, Call::Start0, QMX_RET_BAD_STATE, {}, true},
    {__LINE__, From::Running, Call::Start1, QMX_RET_BAD_STATE, {}, true},
    {__LINE__, From::Running, Call::Pause, QMX_RET_OK, {state(kPausedByHost)}, true},
    {__LINE__, From::Running, Call::Stop, QMX_RET_OK, {state(kStoppedByHost)}, false},
    {__LINE__, From::Running, Call::Register, QMX_RET_OK, {state(kStoppedByCallback)}, false},
    {__LINE__, From::Running, Call::Init, QMX_RET_ALREADY_INIT, {}, true},
    {__LINE__, From::Running, Call::Uninit, QMX_RET_OK, {state(kStoppedByHost), state(kReleased)}, false},
    {__LINE__, From::Running, Call::SetConfig, QMX_RET_OK, {}, true},
    {__LINE__, From::Running, Call::Raw, QMX_RET_OK, {}, true},
    {__LINE__, From::Running, Call::Attention, QMX_RET_OK, {}, true},  // attention is not selected
    {__LINE__, From::Running, Call::Meditation, QMX_RET_OK, {result(QMX_SIG_MEDITATION)}, true},
    {__LINE__, From::Running, Call::Poor53, QMX_RET_OK, {kMedium}, true},
    {__LINE__, From::Running, Call::Recorded, QMX_RET_OK, {state(kBulk), state(kBulkDone)}, false},
    {__LINE__, From::Running, Call::LostAndRegained, QMX_RET_OK,
     lostAndRegained({state(kSignalPause)}, {state(kSignalResume)}), true},

    {__LINE__, From::PausedByHost, Call::Start0, QMX_RET_OK, {state(kRunning)}, true},
    {__LINE__, From::PausedByHost, Call::Start1, QMX_RET_OK, {state(kBaseline), state(kRunning)}, true},
    {__LINE__, From::PausedByHost, Call::Pause, QMX_RET_OK, {}, true},
    {__LINE__, From::PausedByHost, Call::Stop, QMX_RET_OK, {state(kStoppedByHost)}, false},
    {__LINE__, From::PausedByHost, Call::Register, QMX_RET_OK, {state(kStoppedByCallback)}, false},
    {__LINE__, From::PausedByHost, Call::Init, QMX_RET_ALREADY_INIT, {}, true},
    {__LINE__, From::PausedByHost, Call::Uninit, QMX_RET_OK, {state(kStoppedByHost), state(kReleased)}, false},
    {__LINE__, From::PausedByHost, Call::SetConfig, QMX_RET_OK, {}, true},
    {__LINE__, From::PausedByHost, Call::Raw, QMX_RET_DATA_REFUSED, {}, true},
    {__LINE__, From::PausedByHost, Call::Attention, QMX_RET_DATA_REFUSED, {}, true},
    {__LINE__, From::PausedByHost, Call::Meditation, QMX_RET_DATA_REFUSED, {}, true},
    {__LINE__, From::PausedByHost, Call::Poor53, QMX_RET_OK, {kMedium}, true},
    {__LINE__, From::PausedByHost, Call::Recorded, QMX_RET_DATA_REFUSED, {}, true},
    // The host's pause outlasts the contact's loss and return: the library stays paused by the host.
    {__LINE__, From::PausedByHost, Call::LostAndRegained, QMX_RET_OK, lostAndRegained({}, {}), true},

    {__LINE__, From::PausedBySignal, Call::Start0, QMX_RET_OK, {state(kRunning)}, true},
    {__LINE__, From::PausedBySignal, Call::Start1, QMX_RET_OK, {state(kBaseline), state(kRunning)}, true},
    {__LINE__, From::PausedBySignal, Call::Pause, QMX_RET_OK, {}, true},
    {__LINE__, From::PausedBySignal, Call::Stop, QMX_RET_OK, {state(kStoppedByHost)}, false},
    {__LINE__, From::PausedBySignal, Call::Register, QMX_RET_OK, {state(kStoppedByCallback)}, false},
    {__LINE__, From::PausedBySignal, Call::Init, QMX_RET_ALREADY_INIT, {}, true},
    {__LINE__, From::PausedBySignal, Call::Uninit, QMX_RET_OK, {state(kStoppedByHost), state(kReleased)}, false},
    {__LINE__, From::PausedBySignal, Call::SetConfig, QMX_RET_OK, {}, true},
    {__LINE__, From::PausedBySignal, Call::Raw, QMX_RET_OK, {}, true},
    {__LINE__, From::PausedBySignal, Call::Attention, QMX_RET_OK, {}, true},
    {__LINE__,
     From::PausedBySignal,
     Call::Meditation,
     QMX_RET_OK,
     {},
     true},  // admitted, but not forwarded while paused
    {__LINE__, From::PausedBySignal, Call::Poor53, QMX_RET_OK, {kMedium}, true},
    {__LINE__, From::PausedBySignal, Call::Recorded, QMX_RET_OK, {state(kBulk), state(kBulkDone)}, false},
    {__LINE__, From::PausedBySignal, Call::LostAndRegained, QMX_RET_OK, lostAndRegained({}, {state(kSignalResume)}),
     true},

    {__LINE__, From::StoppedByHost, Call::Start0, QMX_RET_OK, {state(kRunning)}, true},
    {__LINE__, From::StoppedByHost, Call::Start1, QMX_RET_OK, {state(kBaseline), state(kRunning)}, true},
    {__LINE__, From::StoppedByHost, Call::Pause, QMX_RET_OK, {}, false},
    {__LINE__, From::StoppedByHost, Call::Stop, QMX_RET_NOT_ACTIVE, {}, false},
    {__LINE__, From::StoppedByHost, Call::Register, QMX_RET_OK, {}, false},
    {__LINE__, From::StoppedByHost, Call::Init, QMX_RET_ALREADY_INIT, {}, false},
    {__LINE__, From::StoppedByHost, Call::Uninit, QMX_RET_OK, {state(kReleased)}, false},
    {__LINE__, From::StoppedByHost, Call::SetConfig, QMX_RET_OK, {}, false},
    {__LINE__, From::StoppedByHost, Call::Raw, QMX_RET_DATA_REFUSED, {}, false},
    {__LINE__, From::StoppedByHost, Call::Attention, QMX_RET_DATA_REFUSED, {}, false},
    {__LINE__, From::StoppedByHost, Call::Meditation, QMX_RET_DATA_REFUSED, {}, false},
    {__LINE__, From::StoppedByHost, Call::Poor53, QMX_RET_OK, {kMedium}, false},
    {__LINE__, From::StoppedByHost, Call::Recorded, QMX_RET_DATA_REFUSED, {}, false},
    {__LINE__, From::StoppedByHost, Call::LostAndRegained, QMX_RET_OK, lostAndRegained({}, {}), false},

    {__LINE__, From::StoppedBySignal, Call::Start0, QMX_RET_OK, {state(kRunning)}, true},
    {__LINE__, From::StoppedBySignal, Call::Start1, QMX_RET_OK, {state(kBaseline), state(kRunning)}, true},
    {__LINE__, From::StoppedBySignal, Call::Pause, QMX_RET_OK, {}, false},
    {__LINE__, From::StoppedBySignal, Call::Stop, QMX_RET_NOT_ACTIVE, {}, false},
    {__LINE__, From::StoppedBySignal, Call::Register, QMX_RET_OK, {}, false},
    {__LINE__, From::StoppedBySignal, Call::Init, QMX_RET_ALREADY_INIT, {}, false},
    {__LINE__, From::StoppedBySignal, Call::Uninit, QMX_RET_OK, {state(kReleased)}, false},
    {__LINE__, From::StoppedBySignal, Call::SetConfig, QMX_RET_OK, {}, false},
    {__LINE__, From::StoppedBySignal, Call::Raw, QMX_RET_DATA_REFUSED, {}, false},
    {__LINE__, From::StoppedBySignal, Call::Attention, QMX_RET_DATA_REFUSED, {}, false},
    {__LINE__, From::StoppedBySignal, Call::Meditation, QMX_RET_DATA_REFUSED, {}, false},
    {__LINE__, From::StoppedBySignal, Call::Poor53, QMX_RET_OK, {kMedium}, false},
    {__LINE__, From::StoppedBySignal, Call::Recorded, QMX_RET_DATA_REFUSED, {}, false},
    {__LINE__, From::StoppedBySignal, Call::LostAndRegained, QMX_RET_OK, lostAndRegained({}, {}), false},

    {__LINE__, From::Bulk, Call::Start0, QMX_RET_BAD_STATE, {}, true},
    {__LINE__, From::Bulk, Call::Start1, QMX_RET_BAD_STATE, {}, true},
    {__LINE__, From::Bulk, Call::Pause, QMX_RET_FAIL, {}, true},
    {__LINE__, From::Bulk, Call::Stop, QMX_RET_OK, {state(kStoppedByHost)}, false},
    {__LINE__, From::Bulk, Call::Register, QMX_RET_OK, {state(kStoppedByCallback)}, false},
    {__LINE__, From::Bulk, Call::Init, QMX_RET_ALREADY_INIT, {}, true},
    {__LINE__, From::Bulk, Call::Uninit, QMX_RET_OK, {state(kStoppedByHost), state(kReleased)}, false},
    {__LINE__, From::Bulk, Call::SetConfig, QMX_RET_OK, {}, true},
    {__LINE__, From::Bulk, Call::Raw, QMX_RET_DATA_REFUSED, {}, true},
    {__LINE__, From::Bulk, Call::Attention, QMX_RET_DATA_REFUSED, {}, true},
    {__LINE__, From::Bulk, Call::Meditation, QMX_RET_DATA_REFUSED, {}, true},
    {__LINE__, From::Bulk, Call::Poor53, QMX_RET_OK, {kMedium}, true},
    {__LINE__, From::Bulk, Call::Recorded, QMX_RET_DATA_REFUSED, {}, true},
    {__LINE__, From::Bulk, Call::LostAndRegained, QMX_RET_OK, lostAndRegained({}, {}), true},
};

TEST_F(StateTable, EveryCallFromEveryState) {
    for (const Row& row : kRows) {
        SCOPED_TRACE(::testing::Message() << "row at line " << row.line);
        reach(row.from);
        // Going on from a state that was not reached would only produce misleading failures in
        // this row and those after it.
        if (::testing::Test::HasFatalFailure()) return;

        const size_t mark = recorder.size();
        EXPECT_EQ(make(row.call), row.returned);
        // The call's events must be in before the probe acts. For Recorded from Running, an early
        // Stop would still find BULK and return QMX_RET_OK where the row expects
        // QMX_RET_NOT_ACTIVE. A timeout is not checked here, since the comparison at the end shows
        // what is absent.
        recorder.waitForCount(mark + row.events.size());
        // A copy, because the probe's events are appended and the table is constant.
        std::vector<Seen> wanted = row.events;
        if (row.call != Call::Uninit) {
            // Stop tells active from inactive states by its code, and also leaves the library
            // where the Start below must succeed.
            EXPECT_EQ(QMX_SIG_Stop(), row.activeAfter ? QMX_RET_OK : QMX_RET_NOT_ACTIVE);
            EXPECT_EQ(QMX_SIG_Start(0), QMX_RET_OK);
            // An active library posts a stop before the new RUNNING; an inactive one posts nothing
            // for the refused Stop.
            if (row.activeAfter) wanted.push_back(state(kStoppedByHost));
            wanted.push_back(state(kRunning));
            // The search begins after the row's own events, since the call may have posted RUNNING
            // itself. Start0 from Ready gives RUNNING, STOPPED, RUNNING, and only the last one
            // ends the wait.
            recorder.waitFor(state(kRunning), mark + row.events.size());
        } else {
            // After Uninit there is no state left to probe, so the refusal itself is the proof of
            // release.
            EXPECT_EQ(QMX_SIG_Start(0), QMX_RET_NOT_INIT);
        }
        // Compares the whole sequence, so a wrong order, a lost event or an extra one fails the
        // row.
        EXPECT_EQ(recorder.seen(mark), wanted);
    }
}

}  // namespace
}  // namespace qmx::algo_test
