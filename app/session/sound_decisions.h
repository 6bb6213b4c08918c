// The threshold indicator, threshold sound and peak sound decisions taken once a second by the
// event handler (after the per-second analysis). The fades themselves are carried out by the
// sound thread (sound_thread.h).
#pragma once

#include "program_state.h"
#include "session_ports.h"

namespace stillpoint {

// Decides for second `sampleIndex`: paints the threshold indicator (from the fourth second on, or
// once the thirty-second skip is done), unmutes, mutes or asks for a fade of the looping sound, and
// plays the peak sound at level 200. The volume follows the decisions whether or not the threshold
// sound is switched on; only starting the loop needs it on.
void decideSoundForSecond(ProgramState& state, SoundOutput& sound, Display& display);

// Starts the looping tone or noise (by soundIsNoise) when neither plays and the threshold sound is
// on, and records which one plays.
void startThresholdLoopIfSilent(ProgramState& state, SoundOutput& sound);

// The threshold-sound box: sets thresholdSoundOn; switching it off also stops all sound and
// forgets the looping sound.
void setThresholdSound(ProgramState& state, SoundOutput& sound, bool on);

}  // namespace stillpoint
