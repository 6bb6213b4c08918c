// The display connection ending under the running program (a logout that closes the X server
// before it sends any signal, a display server that crashes).
//
// Qt's X11 platform plugin ends the process with exit(1) when its connection breaks: nothing of
// the program's own shutdown would run, the session would stay open in the journal, and the
// exit-time destructors would run while the program's threads still work. The plugin says so
// first ("The X11 connection broke ..."); the handler installed here takes that message and runs
// the program's shutdown instead, on the UI thread, which ends the process itself (exit status 0).
// When the message comes on another thread (Xlib's I/O error handler), that thread waits while the
// UI thread shuts down.
//
// Threads: install on the UI thread, before the event loop runs.
#pragma once

#include <functional>
#include <string_view>

namespace stillpoint {

// Whether a message of the platform plugin says the display connection broke.
bool saysDisplayConnectionBroke(std::string_view message);

// Runs `shutdown` on the UI thread when the display connection breaks; `shutdown` must end the
// process (endProcessAfterShutdown). Other messages go on to the handler installed before. One
// installation per program.
void onDisplayConnectionLost(std::function<void()> shutdown);

}  // namespace stillpoint
