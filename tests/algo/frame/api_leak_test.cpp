// Init and Uninit, over and over with a little of everything in between, leave nothing behind.
// Meaningful only under LeakSanitizer, so it runs in the AddressSanitizer build.
#include <gtest/gtest.h>

#include <vector>

#include "library_fixture.h"

// GCC and clang say "AddressSanitizer build" in different ways.
#if defined(__SANITIZE_ADDRESS__)
#define QMX_TEST_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QMX_TEST_UNDER_ASAN 1
#endif
#endif

#if defined(QMX_TEST_UNDER_ASAN)
#include <sanitizer/lsan_interface.h>
#endif

namespace qmx::algo_test {
namespace {

using Leaks = LibraryTest;

// Two hundred cycles with a little of everything in each; LeakSanitizer must find nothing left behind.
TEST_F(Leaks, TwoHundredInitUninitCyclesLeaveNothing) {
#if !defined(QMX_TEST_UNDER_ASAN)
    GTEST_SKIP() << "runs in the AddressSanitizer build";
#else
    const Block raw = blockOf(4);
    const std::vector<int16_t> recording(512 * 50, 1);
    for (int cycle = 0; cycle < 200; ++cycle) {
        ASSERT_EQ(QMX_SIG_RegisterCallback(&EventRecorder::callback, kUserData), QMX_RET_OK);
        ASSERT_EQ(QMX_SIG_Init(QMX_SIG_ALL, directory().c_str()), QMX_RET_OK);
        ASSERT_EQ(QMX_SIG_Start(0), QMX_RET_OK);
        ASSERT_EQ(sendRaw(raw), QMX_RET_OK);
        ASSERT_EQ(sendPoor(0), QMX_RET_OK);
        ASSERT_EQ(sendRaw(raw), QMX_RET_OK);  // left pending
        ASSERT_EQ(sendValue(QMX_DATA_MEDITATION, 3), QMX_RET_OK);
        int id = cycle;
        QmxProfile profile{};
        profile.id = id;
        QmxProfile* pointer = &profile;
        QmxProfile** array = &pointer;
        int count = 1;
        ASSERT_EQ(QMX_SIG_Profile(QMX_PROFILE_SELECT, &array, &count), QMX_RET_OK);
        if (cycle % 2 == 0) {
            ASSERT_EQ(QMX_SIG_Start(0), QMX_RET_OK);
            ASSERT_EQ(QMX_SIG_DataStream(QMX_DATA_RECORDED, recording.data(), static_cast<int>(recording.size())),
                      QMX_RET_OK);
        }
        ASSERT_EQ(QMX_SIG_Uninit(), QMX_RET_OK);
    }
    recorder.clear();
    EXPECT_EQ(__lsan_do_recoverable_leak_check(), 0);
#endif
}

}  // namespace
}  // namespace qmx::algo_test
