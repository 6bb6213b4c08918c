#pragma once
// The simulator's run: builds the stream the options ask for, opens the port and serves it.

#include <ostream>

#include "options.h"

namespace headsetsim {

// Returns the exit status: 0 after an interrupt (SIGINT, SIGTERM, SIGHUP) or the end of --duration, 1 when
// the simulator cannot run, with one line on `err` naming the problem. `out` gets the pseudo-terminal path
// (--print-path) or the printed seconds (--print-seconds).
int runSimulator(const Options& options, std::ostream& out, std::ostream& err);

}  // namespace headsetsim
