#include "WindowJob.h"

#include "DeviceTable.h"
#include "JobPlan.h"

namespace zantor {

void WindowJob::Start(const std::string& srecPath, const std::string& deviceName, const std::string& portName,
                      const std::string& folder, VerifyMode verify) {
    if (Running()) return;
    auto request = PlanJob(srecPath, deviceName, portName, folder);
    if (!request) {
        display_.ShowText(StatusText(Status::BootProgramMissing));
        // The status text is the same for any name that is no device; the reason is not.
        if (std::string why; !FindDevice(deviceName, &why)) display_.Diagnostic(why);
        return;
    }
    request->readTimeout = readTimeout_;
    request->verify = verify;
    display_.ShowText(deviceName);
    job_.reset();  // the last job, long finished
    job_ = std::make_unique<WriteJob>(std::move(*request), frontEnd_, display_);
}

}  // namespace zantor
