// What the window's session commands do to the session, called on the UI thread. The window keeps
// the parts that need the toolkit, the algorithm library or the headset (connecting, the library
// calls, waits, the Stop command's full-view redraw); these functions do the rest, in the order
// in which the window must call them:
//
// Start:  if (!prepareStart(...)) return;   then connect the headset, register/init/start the library
// Pause:  silenceBeforePause(...); if idle return; then by the Pause button's text:
//           "Resume": markResumed(...); play picture; QMX_SIG_Start(0)
//           otherwise: QMX_SIG_Pause(); silenceAfterPause(...)
// Stop:   if idle return; clear headset picture; clearLevelForStop(...); QMX_SIG_Stop; QMX_SIG_Uninit
//         when inited; silenceForStop(...); wait 900 ms; stop reader; free connection; stop picture;
//         clear headset picture; postSessionAssessment(...) (assessment.h); full-view chart redraw
// Chart:  after each chart drawing, repostLevelTextsAfterChart(...) (statistics_texts.h)
#pragma once

#include "program_state.h"
#include "session_ports.h"

namespace stillpoint {

// Start, before connecting: acts only while idle (returns false otherwise and changes nothing).
// Empties the interference mark and the advice line, resets the session counters, erases the
// headset picture, sets sampleIndex to 0 and asks for a chart redraw (which draws nothing yet).
bool prepareStart(ProgramState& state, UiRequests& ui, Display& display);

// Pause or Resume, first step (whatever `idle` says): with the timer or the stop rule switched on
// and the library not running, stops all sound (silences an end-of-session sound).
void silenceBeforePause(ProgramState& state, SoundOutput& sound);

// Resume: the watchdog counts radio silence from now on.
void markResumed(ProgramState& state, SessionClock& clock);

// Pause, after QMX_SIG_Pause: stops all sound and forgets the looping sound.
void silenceAfterPause(ProgramState& state, SoundOutput& sound);

// Stop, before the library calls: empties the level field.
void clearLevelForStop(UiRequests& ui);

// Stop, after the library calls: stops all sound unless the timer or the stop rule is on (an end
// sound may be due), and the threshold sound is no longer audible.
void silenceForStop(ProgramState& state, SoundOutput& sound);

// The threshold-sound box: sets thresholdSoundOn; switching it off also stops all sound and
// forgets the looping sound.
void setThresholdSound(ProgramState& state, SoundOutput& sound, bool on);

// End of a session at a full history, the sound part (UI thread): blank threshold indicator, all
// sound stopped, threshold sound not audible.
void silenceForFullHistory(ProgramState& state, SoundOutput& sound, Display& display);

}  // namespace stillpoint
