// zantor-cli with several ports: one write job per port, all running at
// once on one file that is loaded and checked once, before any port opens.
#pragma once

#include "TraceFile.h"
#include "WriteJob.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zantor {

// `request` is planned for the device and the file; each job takes it with
// one of `ports` (two or more, no port twice). With a trace, every port's
// lines go into it, each started by its port. With a report file, every
// port's job appends its line there. Returns the exit status.
int WriteBatch(const JobRequest& request, const std::vector<std::string>& ports,
               const std::shared_ptr<TraceFile>& trace, const std::optional<std::string>& reportPath = std::nullopt);

}  // namespace zantor
