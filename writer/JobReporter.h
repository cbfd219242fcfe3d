// How protocol code reports to the job. Protocol code never prints or
// touches a front end; the job turns these into events for its front end.
#pragma once

#include "JobEvents.h"
#include "StatusText.h"

#include <cstdint>
#include <string>

namespace zantor {

class JobReporter {
public:
    virtual ~JobReporter() = default;
    virtual void Stage(Status stage) = 0;
    // Starts the bar with this maximum (never below 0) at position 0.
    virtual void StartProgress(int32_t maximum) = 0;
    virtual void StepProgress() = 0;
    virtual void Diagnose(const std::string& text) = 0;
    // Once the chip has taken the device it listed. A reporter of a file's
    // loading hears none.
    virtual void Identified(const ChipIdentity&) {}
};

}  // namespace zantor
