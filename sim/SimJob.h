// One run of the simulator: set up the line, play the chip for one write
// job, save the image, and tell how it went as an exit code.
#pragma once

#include "SimOptions.h"

#include <ostream>

namespace zantor::sim {

enum ExitCode : int {
    kExitDone = 0,            // the host finished, or left after a failure
    kExitHostBrokeProtocol = 1,
    kExitUsage = 2,
    kExitHostAway = 3,        // never opened the line, or fell silent
    kExitSimFailed = 4,       // no pseudo-terminal, link or image file; or stopped by a signal
};

// `out` gets the name the host opens as its first line, flushed at once: the
// slave's path, or with --rfc2217 the network port as rfc2217://127.0.0.1:PORT.
int RunJob(const SimOptions& options, std::ostream& out, std::ostream& err);

}  // namespace zantor::sim
