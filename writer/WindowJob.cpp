#include "WindowJob.h"

#include "JobPlan.h"

namespace zantor {

void WindowJob::Start(const std::string& srecPath, const std::string& deviceName, const std::string& portName,
                      const std::string& folder) {
    if (Running()) return;
    auto request = PlanJob(srecPath, deviceName, portName, folder);
    if (!request) {
        display_.ShowText(StatusText(Status::BootProgramMissing));
        return;
    }
    request->readTimeout = readTimeout_;
    display_.ShowText(deviceName);
    job_.reset();  // the last job, long finished
    job_ = std::make_unique<WriteJob>(std::move(*request), frontEnd_, display_);
}

}  // namespace zantor
