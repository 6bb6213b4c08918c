// The narrow interfaces through which the session code reaches the outside world. The session code
// (event handler, per-second analysis, sound decisions, watchdog) holds no toolkit, sound or device
// code: the window, the sound back end and the headset control implement these.
//
// Every method may be called from any thread (the algorithm library's dispatcher thread, the
// watchdog, the sound thread, the UI thread) and never waits for the UI thread.
#pragma once

#include <cstdint>
#include <stop_token>
#include <string>

namespace stillpoint {

// Requests to the main window, carried out later on the UI thread in the order posted.
// A control number that names no control has no effect.
class UiRequests {
public:
    virtual ~UiRequests() = default;
    // The control's text becomes `utf8Text`.
    virtual void postSetText(int controlId, std::string utf8Text) = 0;
    virtual void postEnableControl(int controlId, bool enable) = 0;
    // A click on the Stop button: the window runs its Stop command.
    virtual void postClickStop() = 0;
};

// The three picture slots of the main window.
enum class PictureSlot {
    Signal,   // drawn at (44, 129)
    Status,   // drawn at (50, 161)
    Headset,  // drawn at (1233, 10)
};

// Pictures, the threshold indicator and the chart. Pictures are named by their path relative to
// the program's data folder with '/' separators, e.g. "images/play.bmp".
class Display {
public:
    virtual ~Display() = default;
    // Shows the picture in the slot (the slot keeps it and repaints it); a missing file leaves the
    // slot empty.
    virtual void showPicture(PictureSlot slot, std::string relativePath) = 0;
    // Erases the headset slot: the rectangle (1233, 10)-(1333, 175) filled white.
    virtual void clearHeadsetPicture() = 0;
    // The threshold indicator over the headset slot: coloured while the level is at or above the
    // threshold, white otherwise.
    virtual void showThresholdIndicator(bool reached) = 0;
    // An ordinary chart redraw (window or full view as the settings say). The drawing that finds a
    // full history ends the session.
    virtual void requestChartRedraw() = 0;
    // A full-view chart redraw: the whole session, even in the 100-second window mode.
    virtual void requestFullChartRedraw() = 0;
};

// Sound output: one playback channel and one program volume.
class SoundOutput {
public:
    virtual ~SoundOutput() = default;
    // Plays a WAV file (path relative to the data folder, e.g. "sounds/bells.wav"), replacing
    // whatever plays. Asynchronous.
    virtual void playOnce(const std::string& relativePath) = 0;
    virtual void playLooping(const std::string& relativePath) = 0;
    virtual void stopAll() = 0;
    // Program volume of both channels, 0 to 0xFFFF each; 0xFFFF is full volume.
    virtual void setVolume(std::uint16_t level) = 0;
};

// The headset side of a session: the packet reader thread and the link connection.
class HeadsetControl {
public:
    virtual ~HeadsetControl() = default;
    // Stops the packet reader thread if one runs and waits until it no longer touches the
    // connection. Safe to call when none runs.
    virtual void stopReader() = 0;
    // Disconnects and frees the current connection if there is one (connectionId >= 0), then sets
    // connectionId to -1.
    virtual void releaseConnection() = 0;
};

// A steady count of milliseconds (any origin, never going back).
std::int64_t steadyMilliseconds();

// Time for the session code: sleeping and the local clock, replaceable in tests.
class SessionClock {
public:
    virtual ~SessionClock() = default;
    virtual void sleepMs(int milliseconds) = 0;
    // Sleeps unless `stop` is requested before the time is up, which ends the wait at once. True
    // when the whole time passed without a stop request. The plain implementation (for clocks that
    // only record their sleeps) sleeps with sleepMs and then looks at the request.
    virtual bool sleepUnlessStopped(int milliseconds, std::stop_token stop) {
        if (stop.stop_requested()) {
            return false;
        }
        sleepMs(milliseconds);
        return !stop.stop_requested();
    }
    // A steady count of milliseconds, for measuring how long ago something happened; the plain
    // implementation is steadyMilliseconds().
    virtual std::int64_t monotonicMs() { return steadyMilliseconds(); }
    // Local date and time now.
    struct LocalTime {
        int year, month, day, hour, minute, second;
    };
    virtual LocalTime localNow() = 0;
    // Second of the minute in UTC now (0-59).
    virtual int utcSecond() = 0;
};

}  // namespace stillpoint
