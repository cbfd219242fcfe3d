// How protocol code reports to the job's front end. Each call is a
// synchronized step; protocol code never prints or touches controls.
#pragma once

#include <cstdint>
#include <string>

namespace zantor {

class JobReporter {
public:
    virtual ~JobReporter() = default;
    virtual void Show(const std::string& text) = 0;
    // Shows the bar with this maximum (never below 0) at position 0.
    virtual void StartProgress(int32_t maximum) = 0;
    virtual void StepProgress() = 0;
    virtual void Diagnose(const std::string& text) = 0;
};

}  // namespace zantor
