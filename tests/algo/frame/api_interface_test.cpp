// The exported control functions: arguments, versions, settings, and how events reach the callback.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>

#include "library_fixture.h"

namespace qmx::algo_test {
namespace {

using Interface = LibraryTest;

// Drives the library's control functions from the test thread and checks two things: the code each
// call returns and the events that reach the recorder. Events are delivered on the library's own
// thread, so most tests note `recorder.size()` as a mark, make a call, wait for the expected
// events and compare only what arrived after the mark. Init, registration and Uninit frame the
// order of use: the other calls need both an initialised library and a callback, and Uninit ends
// both. Tables of rows cover the argument checks, one row per combination.
TEST_F(Interface, BeforeInitEveryCallAnswersNotInitialised) {
    int16_t value = 0;
    int count = 1;
    EXPECT_EQ(QMX_SIG_Uninit(), QMX_RET_NOT_INIT);
    EXPECT_EQ(QMX_SIG_Start(0), QMX_RET_NOT_INIT);
    EXPECT_EQ(QMX_SIG_Pause(), QMX_RET_NOT_INIT);
    EXPECT_EQ(QMX_SIG_Stop(), QMX_RET_NOT_INIT);
    EXPECT_EQ(QMX_SIG_SetConfig(QMX_SIG_BLINK, 2, 0, 0), QMX_RET_NOT_INIT);
    EXPECT_EQ(QMX_SIG_DataStream(QMX_DATA_POOR_SIGNAL, &value, 1), QMX_RET_NOT_INIT);
    EXPECT_EQ(QMX_SIG_Profile(QMX_PROFILE_LIST, nullptr, &count), QMX_RET_NOT_INIT);
    // The version functions return text rather than a code, so null is how they report that the
    // library is not initialised.
    EXPECT_EQ(QMX_SIG_SdkVersion(), nullptr);
    EXPECT_EQ(QMX_SIG_AlgoVersion(QMX_SIG_BANDPOWER), nullptr);
    // Registration is the one call here that works before Init. The null callback is therefore
    // refused as a bad argument, not as a missing Init.
    EXPECT_EQ(QMX_SIG_RegisterCallback(nullptr, 1), QMX_RET_BAD_ARG);
    EXPECT_EQ(QMX_SIG_RegisterCallback(&EventRecorder::callback, 1), QMX_RET_OK);
}

TEST_F(Interface, WithoutCallbackCallsAnswerNoCallbackUntilOneIsRegistered) {
    // A registration made before Init lasts until Uninit; one cycle clears it.
    ASSERT_EQ(QMX_SIG_Init(kProgramSelection, directory().c_str()), QMX_RET_OK);
    ASSERT_EQ(QMX_SIG_Uninit(), QMX_RET_OK);
    ASSERT_EQ(QMX_SIG_Init(kProgramSelection, directory().c_str()), QMX_RET_OK);
    int16_t value = 0;
    int count = 1;
    EXPECT_EQ(QMX_SIG_Start(0), QMX_RET_NO_CALLBACK);
    EXPECT_EQ(QMX_SIG_Pause(), QMX_RET_NO_CALLBACK);
    EXPECT_EQ(QMX_SIG_Stop(), QMX_RET_NO_CALLBACK);
    EXPECT_EQ(QMX_SIG_SetConfig(QMX_SIG_BLINK, 2, 0, 0), QMX_RET_NO_CALLBACK);
    EXPECT_EQ(QMX_SIG_DataStream(QMX_DATA_POOR_SIGNAL, &value, 1), QMX_RET_NO_CALLBACK);
    EXPECT_EQ(QMX_SIG_Profile(QMX_PROFILE_LIST, nullptr, &count), QMX_RET_NO_CALLBACK);
    // The SDK version needs only Init, not a callback.
    EXPECT_STREQ(QMX_SIG_SdkVersion(), "2.9.2");

    ASSERT_EQ(QMX_SIG_RegisterCallback(&EventRecorder::callback, kUserData), QMX_RET_OK);
    expectEvent(state(QMX_STATE_RUNNING), [] { EXPECT_EQ(QMX_SIG_Start(0), QMX_RET_OK); });
}

TEST_F(Interface, InitChecksItsArguments) {
    ASSERT_EQ(QMX_SIG_RegisterCallback(&EventRecorder::callback, kUserData), QMX_RET_OK);
    EXPECT_EQ(QMX_SIG_Init(0x0800, "."), QMX_RET_BAD_ALGO);
    // A known algorithm does not excuse an unknown bit beside it. This bit lies above the low 16,
    // so a selection cut down to 16 bits would wrongly pass.
    EXPECT_EQ(QMX_SIG_Init(0x10000 | QMX_SIG_MEDITATION, "."), QMX_RET_BAD_ALGO);
    EXPECT_EQ(QMX_SIG_Init(kProgramSelection, nullptr), QMX_RET_BAD_ARG);
    // Three refused Inits must leave the library uninitialised; otherwise the valid one below
    // would answer QMX_RET_ALREADY_INIT.
    EXPECT_EQ(QMX_SIG_SdkVersion(), nullptr);
    EXPECT_EQ(QMX_SIG_Init(kProgramSelection, directory().c_str()), QMX_RET_OK);
    EXPECT_EQ(QMX_SIG_Init(kProgramSelection, directory().c_str()), QMX_RET_ALREADY_INIT);
}

TEST_F(Interface, EmptySelectionIsAccepted) {
    init(0);
    // Zero means different things under different selections: here it gives QMX_RET_NO_ALGO and an
    // empty version, while with kProgramSelection the same argument gives QMX_RET_OK and a null
    // version.
    EXPECT_EQ(QMX_SIG_SetConfig(0, 1, 0, 0), QMX_RET_NO_ALGO);
    EXPECT_STREQ(QMX_SIG_AlgoVersion(0), "");
    EXPECT_EQ(QMX_SIG_AlgoVersion(QMX_SIG_MEDITATION), nullptr);
    EXPECT_EQ(QMX_SIG_SetConfig(QMX_SIG_ATTENTION, 5, 0, 0), QMX_RET_FAIL);
}

TEST_F(Interface, VersionsFollowTheSelection) {
    struct Row {
        int line;
        int argument;
        const char* version;  // null: no text
    };
    // One selected algorithm in the mask is enough for a version, so meditation with attention has
    // one although attention alone has none. Known but unselected algorithms give null. An unknown
    // bit gives the empty string, even next to a selected algorithm.
    const Row rows[] = {
        {__LINE__, QMX_SIG_BANDPOWER, "1.0.0"},
        {__LINE__, QMX_SIG_MEDITATION | QMX_SIG_ATTENTION, "1.0.0"},
        {__LINE__, QMX_SIG_ALL, "1.0.0"},
        {__LINE__, QMX_SIG_ATTENTION, nullptr},
        {__LINE__, QMX_SIG_BLINK, nullptr},
        {__LINE__, 0, nullptr},
        {__LINE__, 0x0800, ""},
        {__LINE__, QMX_SIG_BANDPOWER | 0x0001, ""},
    };
    init(kProgramSelection);
    EXPECT_STREQ(QMX_SIG_SdkVersion(), "2.9.2");
    for (const Row& row : rows) {
        // Names the table row in a failure message, since the failing line itself is the same for
        // the whole loop.
        SCOPED_TRACE(::testing::Message() << "row at line " << row.line);
        const char* version = QMX_SIG_AlgoVersion(row.argument);
        // Null and the empty string are distinct answers, so they are checked apart.
        if (row.version == nullptr)
            EXPECT_EQ(version, nullptr);
        else
            EXPECT_STREQ(version, row.version);
    }
    ASSERT_EQ(QMX_SIG_Uninit(), QMX_RET_OK);
    EXPECT_EQ(QMX_SIG_SdkVersion(), nullptr);
    EXPECT_EQ(QMX_SIG_AlgoVersion(QMX_SIG_BANDPOWER), nullptr);
}

TEST_F(Interface, SettingsAreFixedAtOne) {
    struct Row {
        int line;
        int algorithm;
        int setting;
        int returned;
    };
    // A single algorithm accepts only the setting 1, and blink reports a wrong one with a
    // different code from the others. A combined mask or zero is accepted whatever the setting in
    // these rows, while an unknown algorithm is refused even with the setting 1.
    const Row rows[] = {
        {__LINE__, QMX_SIG_BANDPOWER, 2, QMX_RET_FAIL},
        {__LINE__, QMX_SIG_ATTENTION, 0, QMX_RET_FAIL},
        {__LINE__, QMX_SIG_MEDITATION, -1, QMX_RET_FAIL},
        {__LINE__, QMX_SIG_BLINK, 2, QMX_RET_BAD_ARG},
        {__LINE__, QMX_SIG_MEDITATION | QMX_SIG_ATTENTION, 9, QMX_RET_OK},
        {__LINE__, 0, 2, QMX_RET_OK},
        {__LINE__, QMX_SIG_BLINK, 1, QMX_RET_OK},
        {__LINE__, QMX_SIG_BANDPOWER, 1, QMX_RET_OK},
        {__LINE__, 0x0800, 1, QMX_RET_BAD_ALGO},
    };
    init(kProgramSelection);
    for (const Row& row : rows) {
        SCOPED_TRACE(::testing::Message() << "row at line " << row.line);
        EXPECT_EQ(QMX_SIG_SetConfig(row.algorithm, row.setting, 0, 0), row.returned);
    }
}

TEST_F(Interface, EventsArriveInOrderOnOneLibraryThreadWithTheUserData) {
    init();
    const size_t mark = recorder.size();
    ASSERT_EQ(QMX_SIG_Start(0), QMX_RET_OK);
    for (int16_t value = 1; value <= 50; ++value) ASSERT_EQ(sendValue(QMX_DATA_MEDITATION, value), QMX_RET_OK);
    ASSERT_EQ(QMX_SIG_Stop(), QMX_RET_OK);
    // 52 events are one RUNNING, fifty results and one STOPPED.
    ASSERT_TRUE(recorder.waitForCount(mark + 52));

    const std::vector<Event> events = recorder.events();
    ASSERT_EQ(events.size(), mark + 52);
    EXPECT_EQ(events[0].kind, QMX_EVENT_STATE);
    EXPECT_EQ(events[0].code, QMX_STATE_READY);
    EXPECT_EQ(events[mark].code, QMX_STATE_RUNNING);
    // RUNNING sits at `mark`, so the result for value i is at `mark + i`: value 1 at `mark + 1`,
    // value 50 at `mark + 50`, and STOPPED at `mark + 51`.
    for (int i = 1; i <= 50; ++i) {
        const Event& event = events[mark + i];
        EXPECT_EQ(event.kind, QMX_EVENT_RESULT);
        EXPECT_EQ(event.code, QMX_SIG_MEDITATION);
        EXPECT_EQ(event.value0(), static_cast<float>(i));
    }
    EXPECT_EQ(events.back().code, word(QMX_STATE_STOPPED, QMX_REASON_USER));
    for (const Event& event : events) {
        EXPECT_EQ(event.userData, kUserData);
        // Comparing with the first event's thread covers READY too, so the thread must stay the
        // same from Init to Stop.
        EXPECT_EQ(event.thread, events[0].thread);
        EXPECT_NE(event.thread, std::this_thread::get_id());
    }
}

TEST_F(Interface, StartWithForcedBaselineGivesWayToRunning) {
    init();
    const size_t mark = recorder.size();
    ASSERT_EQ(QMX_SIG_Start(1), QMX_RET_OK);
    ASSERT_GE(recorder.waitFor(state(QMX_STATE_RUNNING), mark), 0);
    EXPECT_EQ(recorder.seen(mark), (std::vector<Seen>{state(QMX_STATE_BASELINE), state(QMX_STATE_RUNNING)}));
    // Only the low byte of the argument asks for baseline.
    expectEvent(state(word(QMX_STATE_STOPPED, QMX_REASON_USER)), [] { ASSERT_EQ(QMX_SIG_Stop(), QMX_RET_OK); });
    const size_t again = recorder.size();
    // 0x0200 is non-zero but its low byte is zero, so it must act like Start(0), with no BASELINE
    // before RUNNING.
    expectEvent(state(QMX_STATE_RUNNING), [] { EXPECT_EQ(QMX_SIG_Start(0x0200), QMX_RET_OK); });
    EXPECT_EQ(recorder.seen(again), std::vector<Seen>{state(QMX_STATE_RUNNING)});
}

TEST_F(Interface, RegisteringWhileRunningStopsAndChangesTheUserData) {
    init();
    expectEvent(state(QMX_STATE_RUNNING), [] { ASSERT_EQ(QMX_SIG_Start(0), QMX_RET_OK); });
    const size_t mark = recorder.size();
    ASSERT_EQ(QMX_SIG_RegisterCallback(&EventRecorder::callback, 88), QMX_RET_OK);
    ASSERT_TRUE(recorder.waitForCount(mark + 1));
    const Event stopped = recorder.events()[mark];
    EXPECT_EQ(stopped.code, word(QMX_STATE_STOPPED, QMX_REASON_CALLBACK));
    // The stop is caused by the new registration and already carries its user data, 88, not the
    // value given before.
    EXPECT_EQ(stopped.userData, 88);
}

TEST_F(Interface, UninitWhileRunningStopsThenReleases) {
    init();
    expectEvent(state(QMX_STATE_RUNNING), [] { ASSERT_EQ(QMX_SIG_Start(0), QMX_RET_OK); });
    const size_t mark = recorder.size();
    ASSERT_EQ(QMX_SIG_Uninit(), QMX_RET_OK);
    // There is no wait here on purpose: both events must have been delivered by the time Uninit
    // returns.
    EXPECT_EQ(recorder.seen(mark),
              (std::vector<Seen>{state(word(QMX_STATE_STOPPED, QMX_REASON_USER)), state(QMX_STATE_RELEASED)}));
    EXPECT_EQ(QMX_SIG_Start(0), QMX_RET_NOT_INIT);
    EXPECT_EQ(QMX_SIG_SdkVersion(), nullptr);
    // The registration is gone with the library.
    ASSERT_EQ(QMX_SIG_Init(kProgramSelection, directory().c_str()), QMX_RET_OK);
    EXPECT_EQ(QMX_SIG_Start(0), QMX_RET_NO_CALLBACK);
}

TEST_F(Interface, CallbackSeesTheStateAlreadyChangedAndMayDriveTheLibrary) {
    init();
    // The callback writes these on the library's thread and the test reads them on its own, hence
    // the atomics. -1 marks a call not yet made.
    std::atomic<int> startFromRunning{-1};
    std::atomic<int> startFromPaused{-1};
    std::atomic<int> initFromCallback{-1};
    std::atomic<int> uninitFromCallback{-1};
    recorder.setReaction([&](const Event& event) {
        if (event.kind != QMX_EVENT_STATE) return;
        // The resume from PAUSED posts a second RUNNING. The guard skips it, since otherwise the
        // callback would pause and restart without end; it relies on the stored return code not
        // being negative.
        if (event.code == QMX_STATE_RUNNING && startFromRunning.load() < 0) {
            startFromRunning = QMX_SIG_Start(0);
            initFromCallback = QMX_SIG_Init(kProgramSelection, directory().c_str());
            uninitFromCallback = QMX_SIG_Uninit();
            QMX_SIG_Pause();
        } else if (event.code == word(QMX_STATE_PAUSED, QMX_REASON_USER)) {
            startFromPaused = QMX_SIG_Start(0);
        }
    });
    const size_t mark = recorder.size();
    ASSERT_EQ(QMX_SIG_Start(0), QMX_RET_OK);
    // Three events are due: RUNNING from the test's Start, PAUSED from the callback's Pause and
    // RUNNING from the callback's Start.
    ASSERT_TRUE(recorder.waitForCount(mark + 3));
    recorder.setReaction(nullptr);  // it refers to the locals above
    EXPECT_EQ(recorder.seen(mark),
              (std::vector<Seen>{state(QMX_STATE_RUNNING), state(word(QMX_STATE_PAUSED, QMX_REASON_USER)),
                                 state(QMX_STATE_RUNNING)}));
    // QMX_RET_BAD_STATE shows that the library was already running when the RUNNING event was
    // delivered.
    EXPECT_EQ(startFromRunning.load(), QMX_RET_BAD_STATE);
    EXPECT_EQ(startFromPaused.load(), QMX_RET_OK);
    // Init and Uninit cannot run on the library's own thread; they refuse instead of waiting forever.
    EXPECT_EQ(initFromCallback.load(), QMX_RET_ALREADY_INIT);
    EXPECT_EQ(uninitFromCallback.load(), QMX_RET_FAIL);
}

}  // namespace
}  // namespace qmx::algo_test
