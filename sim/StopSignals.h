// Turns SIGINT, SIGTERM and SIGHUP into a descriptor the waits can poll, so
// that a stopped simulator still removes its link and saves its image.
#pragma once

#include "UniqueFd.h"

#include <signal.h>

namespace zantor::sim {

class StopSignals {
public:
    StopSignals();  // throws SimFailure
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;
    ~StopSignals();

    int Fd() const { return fd_.Get(); }
    // Zero-time check; throws SimFailure naming the signal when one came.
    void ThrowIfRaised() const;

private:
    sigset_t previous_{};
    UniqueFd fd_;
};

}  // namespace zantor::sim
