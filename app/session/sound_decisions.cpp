/*
 * Turns each second's level into volume changes, fade requests and sound starts. Fades are not
 * played here: the sound thread is woken and counts fadeStep down. soundAudible tells whether the
 * loop is meant to be heard, while noisePlaying and tonePlaying tell which loop runs, even when
 * muted. Each new second withdraws the last one's requests before it decides.
 */
#include "sound_decisions.h"

#include "fade_table.h"
#include "sound_files.h"
#include "sound_thread.h"

namespace stillpoint {

void startThresholdLoopIfSilent(ProgramState& state, SoundOutput& sound) {
    // playLooping replaces whatever plays, so without this check the loop would start afresh every
    // second.
    if (state.noisePlaying || state.tonePlaying || !state.thresholdSoundOn) {
        return;
    }
    const bool noise = state.soundIsNoise != 0;
    sound.playLooping(noise ? kNoiseSound : kToneSound);
    state.noisePlaying = noise;
    state.tonePlaying = !noise;
}

namespace {

void unmuteAndKeepLoop(ProgramState& state, SoundOutput& sound) {
    sound.setVolume(kFullVolume);
    state.fadeStep = 0;
    state.fadeInRequest = false;
    state.fadeOutRequest = false;
    startThresholdLoopIfSilent(state, sound);
}

void muteAtOnce(ProgramState& state, SoundOutput& sound) {
    sound.setVolume(0);
    state.soundAudible = false;
    state.fadeInRequest = false;
    state.fadeOutRequest = false;
    state.fadeStep = 0;
}

}  // namespace

void decideSoundForSecond(ProgramState& state, SoundOutput& sound, Display& display) {
    const int i = state.sampleIndex;
    const int level100 = historyAt(state.level100History, i);
    const int threshold = state.threshold;
    state.fadeInRequest = false;
    state.fadeOutRequest = false;

    if (state.sessionClock > 3 || (state.skipFirst30 && !state.skipPending)) {
        display.showThresholdIndicator(level100 >= threshold);
    }

    const bool wanted = state.soundWhenBelow == 0 ? level100 >= threshold : level100 < threshold;
    if (wanted) {
        if (state.soundAudible) {
            unmuteAndKeepLoop(state, sound);
        } else if (state.fadeStep > 0) {
            // A fade is still pending, for instance because the threshold sound was off and no
            // round counted it down; go straight to full volume.
            state.soundAudible = true;
            unmuteAndKeepLoop(state, sound);
        } else {
            // fadeStep goes first, because a round that saw the request with step 0 would jump to
            // full volume and end the fade.
            state.fadeStep = kFadeSteps;
            state.fadeInRequest = true;
            announceFadeRequest(state);
        }
    } else {
        const bool audible = state.soundAudible;
        const bool fading = state.fadeStep > 0;
        const bool pastFirstSecond = state.sessionSeconds > 1;
        // A fade out normally starts from a steady sound; in the first second it starts even over
        // a running fade.
        if (audible && (!fading || !pastFirstSecond)) {
            state.fadeStep = kFadeSteps;
            state.fadeOutRequest = true;
            announceFadeRequest(state);
        } else if (audible) {
            muteAtOnce(state, sound);  // a fade in is under way: cut it short
        } else if (pastFirstSecond) {
            muteAtOnce(state, sound);
        }
    }

    if (historyAt(state.level200History, i) >= 200 && state.peakSoundOn) {
        sound.setVolume(kFullVolume);
        sound.playOnce(kPeakSound);
        // The peak sound has replaced the loop, so clearing both flags lets a later wanted second
        // start it again.
        state.tonePlaying = false;
        state.noisePlaying = false;
    }
}

void setThresholdSound(ProgramState& state, SoundOutput& sound, bool on) {
    state.thresholdSoundOn = on;
    if (!on) {
        sound.stopAll();
        state.soundAudible = false;
        state.noisePlaying = false;
        state.tonePlaying = false;
    }
}

}  // namespace stillpoint
