// Ending the process once the program has shut itself down: settings written, the algorithm library
// released, the headset and the threads stopped, sound stopped.
//
// The process then ends without the exit-time destructors of the libraries it loaded. One of them,
// Qt Multimedia's connection to the PulseAudio sound server, frees the connection while its own
// event thread may still be reading from it; a message from the server at that moment (another
// program changing a volume or the default output, or the server's answers to the sound just
// stopped) crashes the program on exit. Nothing of the program's own is left to those destructors.
#pragma once

namespace stillpoint {

// Flushes the standard streams, runs the leak check of a LeakSanitizer build (which would otherwise
// run at exit) and ends the process with `exitCode`. Call it only after the shutdown above.
[[noreturn]] void endProcessAfterShutdown(int exitCode);

}  // namespace stillpoint
