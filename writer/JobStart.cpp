#include "JobStart.h"

#include "DeviceTable.h"
#include "SubTask.h"
#include "TComport.h"

#include <climits>
#include <sys/stat.h>
#include <unistd.h>

namespace zantor {

namespace {

bool IsExistingFile(const std::string& path) {
    struct stat info {};
    return !path.empty() && stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

}  // namespace

std::optional<LaunchPlan> PlanLaunch(const std::string& device, const std::string& folder) {
    const DeviceRow* row = FindDevice(device);
    if (!row) return std::nullopt;
    LaunchPlan plan;
    plan.openRate = row->openRate;
    if (row->bootFile) {
        plan.bootFileName = folder + row->bootFile;
        if (!IsExistingFile(plan.bootFileName)) return std::nullopt;
    }
    return plan;
}

bool StartWrite(const std::string& srecPath, const std::string& device, const std::string& portName,
                const std::string& folder, const JobControls& controls, const LaunchOptions& options) {
    const auto plan = PlanLaunch(device, folder);
    if (!plan) {
        controls.label->SetText(kBootProgramMissing);
        return false;
    }
    controls.label->SetText(device);
    auto port = std::make_unique<TComport>();
    port->SetReadTimeout(options.readTimeout);
    new SubTask(std::move(port), {srecPath, plan->bootFileName}, {portName, plan->openRate}, controls,
                options.onFinished);
    return true;
}

std::string ExecutableFolder() {
    char path[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0) return "./";
    std::string folder(path, static_cast<std::size_t>(length));
    return folder.substr(0, folder.rfind('/') + 1);
}

}  // namespace zantor
