// What Ctrl-C and SIGTERM stop in zantor-cli. Until the jobs run, the program
// itself, at once with exit 130: nothing is open yet that needs closing, and
// reading a file may take long. Once they run, the jobs, which close their
// ports on the way out.
#pragma once

#include "InterruptWatch.h"

#include <functional>
#include <mutex>

namespace zantor {

class InterruptStop {
public:
    // Construct before any other thread starts (see InterruptWatch).
    InterruptStop();
    InterruptStop(const InterruptStop&) = delete;
    InterruptStop& operator=(const InterruptStop&) = delete;

    // From now on an interrupt runs `abort` instead of ending the program;
    // one that came already runs it at once.
    void AbortWith(std::function<void()> abort);
    bool Interrupted() const { return watch_.Interrupted(); }

private:
    void OnInterrupt();

    std::mutex mutex_;
    std::function<void()> abort_;  // empty: end the program
    InterruptWatch watch_;         // last: its thread calls OnInterrupt
};

}  // namespace zantor
