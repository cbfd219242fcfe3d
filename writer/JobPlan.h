// Turning "write this file as this device on this port" into a job request:
// the device's row and its boot program file. Shared by every front end.
#pragma once

#include "WriteJob.h"

#include <optional>
#include <string>

namespace zantor {

// Empty when the name is no device (FindDevice), or its boot
// program file is not in `folder` (which ends with the separator): the front
// end then shows "Flush writing file is not found!" and starts nothing.
std::optional<JobRequest> PlanJob(const std::string& programPath, const std::string& deviceName,
                                  const std::string& portName, const std::string& folder);

}  // namespace zantor
