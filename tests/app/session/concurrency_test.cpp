// The handler, the sound thread, a packet reader storing band powers and a UI thread reading the
// statistics all share one ProgramState without locks; under ThreadSanitizer this must show no race.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "assessment.h"
#include "sound_thread.h"
#include "statistics_texts.h"
#include "session_fakes.h"

namespace stillpoint::session_test {
namespace {

TEST(SharedState, HandlerSoundThreadReaderAndUiRunTogether) {
    SessionRig rig;
    rig.state.averaging1s = false;
    rig.state.peakSoundOn = true;
    rig.state.threshold = 50;
    SoundThread soundThread(rig.state, rig.sound, std::chrono::milliseconds(1));
    soundThread.start();

    std::atomic<bool> done{false};
    std::atomic<int> running{0};
    std::thread reader([&] {  // the packet reader stores each packet's band powers
        float k = 0;
        ++running;
        while (!done) {
            k += 1;
            for (std::size_t b = 0; b < kBandCount; ++b) {
                rig.state.bandPower[b] = 1000.0F + static_cast<float>((static_cast<int>(k) * (b + 3)) % 4000);
            }
        }
    });
    std::thread ui([&] {  // the window reads statistics, histories and changes settings
        FakeUi uiPosts;
        long sum = 0;
        int k = 0;
        ++running;
        while (!done) {
            const int i = rig.state.sampleIndex;
            sum += historyAt(rig.state.level100History, i) + rig.state.meanLevel200 + rig.state.maxSinking;
            repostLevelTextsAfterChart(rig.state, uiPosts);
            (void)assessSession(rig.state);
            rig.state.levelScale = (++k % 2) + 1;
            rig.state.soundWhenBelow = k % 3 == 0 ? 1 : 0;
            if (k % 100 == 0) {
                uiPosts.clear();
            }
        }
        EXPECT_GE(sum, 0);
    });

    while (running < 2) {
        std::this_thread::yield();
    }
    const int seconds = 5000;
    for (int s = 0; s < seconds; ++s) {
        rig.handler.handleMeditationResult(50.0F);
        if (s % 500 == 499) {
            rig.handler.handleStateEvent(QMX_STATE_PAUSED);
            rig.handler.handleStateEvent(QMX_STATE_RUNNING);
        }
    }
    done = true;
    reader.join();
    ui.join();
    soundThread.stop();
    EXPECT_EQ(rig.state.sessionSeconds, seconds);
}

}  // namespace
}  // namespace stillpoint::session_test
