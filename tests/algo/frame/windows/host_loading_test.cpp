// QmxCalcDll.dll as a Windows host uses it: loaded by file name, its entry points bound by name, unloaded
// again; and a process that ends without QMX_SIG_Uninit.
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "QmxCalcDll.h"
#include "temp_folder.h"

namespace qmx::algo_test {
namespace {

using namespace std::chrono_literals;

constexpr char kLibrary[] = "QmxCalcDll.dll";

// The entry points a host binds.
struct EntryPoints {
    decltype(&QMX_SIG_Init) init = nullptr;
    decltype(&QMX_SIG_Uninit) uninit = nullptr;
    decltype(&QMX_SIG_RegisterCallback) registerCallback = nullptr;
    decltype(&QMX_SIG_Start) start = nullptr;
    decltype(&QMX_SIG_Pause) pause = nullptr;
    decltype(&QMX_SIG_Stop) stop = nullptr;
    decltype(&QMX_SIG_SdkVersion) sdkVersion = nullptr;
    decltype(&QMX_SIG_AlgoVersion) algoVersion = nullptr;
    decltype(&QMX_SIG_SetConfig) setConfig = nullptr;
    decltype(&QMX_SIG_DataStream) dataStream = nullptr;
    decltype(&QMX_SIG_Profile) profile = nullptr;
};

template <typename Function>
void bind(HMODULE module, const char* name, Function& function) {
    function = reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(module, name)));
    EXPECT_NE(function, nullptr) << name;
}

EntryPoints bindAll(HMODULE module) {
    EntryPoints e;
    bind(module, "QMX_SIG_Init", e.init);
    bind(module, "QMX_SIG_Uninit", e.uninit);
    bind(module, "QMX_SIG_RegisterCallback", e.registerCallback);
    bind(module, "QMX_SIG_Start", e.start);
    bind(module, "QMX_SIG_Pause", e.pause);
    bind(module, "QMX_SIG_Stop", e.stop);
    bind(module, "QMX_SIG_SdkVersion", e.sdkVersion);
    bind(module, "QMX_SIG_AlgoVersion", e.algoVersion);
    bind(module, "QMX_SIG_SetConfig", e.setConfig);
    bind(module, "QMX_SIG_DataStream", e.dataStream);
    bind(module, "QMX_SIG_Profile", e.profile);
    return e;
}

// Events as the callback saw them: kind, code and value[0].
struct Event {
    int32_t kind, code, value0, userData;
};
std::mutex eventsLock;
std::condition_variable eventsChanged;
std::vector<Event> events;

int onEvent(int32_t kind, int32_t code, int32_t value0, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t userData) {
    {
        std::lock_guard lock(eventsLock);
        events.push_back({kind, code, value0, userData});
    }
    eventsChanged.notify_all();
    return 0;
}

bool waitForEvent(int32_t kind, int32_t code) {
    std::unique_lock lock(eventsLock);
    return eventsChanged.wait_for(lock, 10s, [&] {
        for (const Event& e : events)
            if (e.kind == kind && e.code == code) return true;
        return false;
    });
}

void clearEvents() {
    std::lock_guard lock(eventsLock);
    events.clear();
}

const std::string& configDirectory() {
    static const stillpoint::test_support::TempFolder folder("qmx-host");
    static const std::string path = folder.path().string();
    return path;
}

class HostLoading : public ::testing::Test {
protected:
    void SetUp() override {
        clearEvents();
        ASSERT_EQ(GetModuleHandleA(kLibrary), nullptr) << "no other test left the library loaded";
    }
};

TEST_F(HostLoading, AHostLoadsTheLibraryByNameRunsASessionAndUnloadsIt) {
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(::testing::Message() << "round " << round);
        clearEvents();
        HMODULE module = LoadLibraryA(kLibrary);
        ASSERT_NE(module, nullptr) << "error " << GetLastError();
        const EntryPoints qmx = bindAll(module);
        ASSERT_FALSE(::testing::Test::HasFailure());

        EXPECT_EQ(qmx.sdkVersion(), nullptr) << "not initialised";
        ASSERT_EQ(qmx.registerCallback(&onEvent, 77), QMX_RET_OK);
        ASSERT_EQ(qmx.init(QMX_SIG_BANDPOWER | QMX_SIG_MEDITATION, configDirectory().c_str()), QMX_RET_OK);
        EXPECT_TRUE(waitForEvent(QMX_EVENT_STATE, QMX_STATE_READY));
        EXPECT_STREQ(qmx.sdkVersion(), "2.9.2");
        ASSERT_EQ(qmx.start(0), QMX_RET_OK);
        EXPECT_TRUE(waitForEvent(QMX_EVENT_STATE, QMX_STATE_RUNNING));
        const int16_t meditation = 63;
        ASSERT_EQ(qmx.dataStream(QMX_DATA_MEDITATION, &meditation, 1), QMX_RET_OK);
        EXPECT_TRUE(waitForEvent(QMX_EVENT_RESULT, QMX_SIG_MEDITATION));
        {
            std::lock_guard lock(eventsLock);
            for (const Event& e : events) {
                EXPECT_EQ(e.userData, 77);
                if (e.kind == QMX_EVENT_RESULT) {
                    float value;
                    std::memcpy(&value, &e.value0, sizeof value);
                    EXPECT_EQ(value, 63.0f);
                }
            }
        }
        EXPECT_EQ(qmx.uninit(), QMX_RET_OK);
        EXPECT_TRUE(waitForEvent(QMX_EVENT_STATE, QMX_STATE_RELEASED));

        ASSERT_TRUE(FreeLibrary(module));
        EXPECT_EQ(GetModuleHandleA(kLibrary), nullptr) << "unloaded: no worker thread holds it";
    }
}

TEST_F(HostLoading, UnloadingWithoutUninitNeitherHangsNorPullsCodeFromRunningThreads) {
    HMODULE module = LoadLibraryA(kLibrary);
    ASSERT_NE(module, nullptr);
    EntryPoints qmx = bindAll(module);
    ASSERT_EQ(qmx.registerCallback(&onEvent, 5), QMX_RET_OK);
    ASSERT_EQ(qmx.init(QMX_SIG_MEDITATION, configDirectory().c_str()), QMX_RET_OK);
    ASSERT_TRUE(waitForEvent(QMX_EVENT_STATE, QMX_STATE_READY));

    ASSERT_TRUE(FreeLibrary(module)) << "returns at once";
    EXPECT_NE(GetModuleHandleA(kLibrary), nullptr) << "the worker threads keep the code loaded";

    // The host loads it again and finds it initialised; Uninit ends the threads, and the last reference goes.
    module = LoadLibraryA(kLibrary);
    ASSERT_NE(module, nullptr);
    qmx = bindAll(module);
    EXPECT_EQ(qmx.init(QMX_SIG_MEDITATION, configDirectory().c_str()), QMX_RET_ALREADY_INIT);
    EXPECT_EQ(qmx.uninit(), QMX_RET_OK);
    ASSERT_TRUE(FreeLibrary(module));
    EXPECT_EQ(GetModuleHandleA(kLibrary), nullptr);
}

TEST_F(HostLoading, AProcessMayEndWithoutUninit) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            HMODULE module = LoadLibraryA(kLibrary);
            if (module == nullptr) std::exit(2);
            const EntryPoints qmx = bindAll(module);
            qmx.registerCallback(&onEvent, 1);
            if (qmx.init(QMX_SIG_BANDPOWER | QMX_SIG_MEDITATION, configDirectory().c_str()) != QMX_RET_OK ||
                !waitForEvent(QMX_EVENT_STATE, QMX_STATE_READY) || qmx.start(0) != QMX_RET_OK)
                std::exit(3);
            std::exit(0);  // the worker threads are still running
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace qmx::algo_test
