// Turning "write this file" into a running job: which boot program a device
// needs, the rate the port opens at, and the start itself. Shared by the
// window and the command line so both run exactly the same job.
#pragma once

#include "JobControls.h"
#include "StatusText.h"
#include "TComport.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace zantor {

struct LaunchPlan {
    std::string bootFileName;  // empty for devices that need none
    int32_t openRate = 0;
};

// The boot program and opening rate for a device name (exact, case-sensitive),
// with boot files looked up in `folder` (which ends with '/'). Empty when the
// name needs a boot program that is not there, or is no known name.
std::optional<LaunchPlan> PlanLaunch(const std::string& device, const std::string& folder);

struct LaunchOptions {
    std::chrono::milliseconds readTimeout = TComport::kReadTimeout;
    std::function<void()> onFinished;  // runs in the worker thread once the port is closed
};

// Runs in the front end's thread. Shows the device name (or the missing boot
// program text) in the label and starts a worker, which opens the port once
// the files have been read. False when no job was started.
bool StartWrite(const std::string& srecPath, const std::string& device, const std::string& portName,
                const std::string& folder, const JobControls& controls,
                const LaunchOptions& options = {});

// Folder of the running executable, resolved, ending with '/'.
std::string ExecutableFolder();

}  // namespace zantor
