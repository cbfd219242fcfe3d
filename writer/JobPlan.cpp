#include "JobPlan.h"

#include "Platform.h"

namespace zantor {

std::optional<JobRequest> PlanJob(const std::string& programPath, const std::string& deviceName,
                                  const std::string& portName, const std::string& folder) {
    const DeviceRow* row = FindDevice(deviceName);
    if (!row) return std::nullopt;
    JobRequest request;
    request.device = row;
    request.files.programPath = programPath;
    request.portName = portName;
    if (row->bootFile) {
        request.files.bootProgramPath = folder + row->bootFile;
        if (KindOf(request.files.bootProgramPath) != FileKind::Regular) return std::nullopt;
    }
    return request;
}

}  // namespace zantor
