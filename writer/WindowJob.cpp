#include "WindowJob.h"

#include "ClockedDevice.h"
#include "DeviceTable.h"
#include "JobPlan.h"

namespace zantor {

void WindowJob::Start(const std::string& programPath, const std::string& deviceName, const std::string& portName,
                      const std::string& folder, VerifyMode verify, const ModemSequences& lines) {
    if (Running()) return;
    auto request = PlanJob(programPath, deviceName, portName, folder);
    if (!request) {
        std::string why;
        const bool known = FindDevice(deviceName, &why) != nullptr;
        // A clock is named by the user alone: say that it is the fault.
        display_.ShowText(StatusText(!known && IsClockedName(deviceName) ? Status::ClockRefused
                                                                         : Status::BootProgramMissing));
        if (!known) display_.Diagnostic(why);
        return;
    }
    request->readTimeout = readTimeout_;
    request->verify = verify;
    request->lines = lines;
    display_.ShowText(deviceName);
    job_.reset();  // the last job, long finished
    job_ = std::make_unique<WriteJob>(std::move(*request), frontEnd_, display_);
}

}  // namespace zantor
