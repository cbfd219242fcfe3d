#include "WriteSequence.h"

#include "BootModeEntry.h"
#include "BootProgram.h"
#include "DeviceTable.h"
#include "FlashImage.h"
#include "PageProgrammer.h"
#include "SRecordLoader.h"
#include "StatusText.h"

#include <memory>
#include <vector>

namespace zantor {

namespace {

constexpr const char* kLineLost = "the serial line went away (adapter unplugged?)";

StageResult EnterBootMode(TComport& port, const DeviceRow& device, const std::string& name,
                          const std::vector<uint8_t>& bootProgram, JobReporter& reporter) {
    switch (device.family) {
    case Family::Classic: return EnterClassicBootMode(port, device, bootProgram, reporter);
    case Family::Inquiry: return EnterInquiryBootMode(port, device, name, reporter);
    case Family::Monitor: return EnterMonitorMode(port, reporter);
    case Family::None: break;
    }
    return StageResult::Fail(Status::IgnoreCpuType);
}

void EndWithFailure(const StageResult& result, const TComport& port, JobReporter& reporter) {
    if (port.LineLost()) reporter.Diagnose(kLineLost);
    reporter.Show(result.Text());
}

}  // namespace

void RunWriteSequence(const std::string& name, const JobFiles& files, const PortChoice& portChoice,
                      TComport& port, JobReporter& reporter) {
    const DeviceRow* device = FindProfile(name);
    if (!device) {
        reporter.Show(StatusText(Status::SerialPortChecking));
        return reporter.Show(StatusText(Status::IgnoreCpuType));
    }

    // Taken once for the whole job and reused for every line and page.
    auto image = std::make_unique<FlashImage>();
    image->Reset();
    const LoadReport load = LoadSRecordFile(files.srecPath, *image);
    for (const std::string& note : LoadDiagnostics(files.srecPath, load)) reporter.Diagnose(note);
    if (load.outcome != LoadOutcome::Loaded) return reporter.Show(StatusText(LoadFailureStatus(load.outcome)));

    std::vector<uint8_t> bootProgram;
    if (device->family == Family::Classic) {
        std::string error;
        if (!ReadBootProgram(files.bootProgramPath, bootProgram, error)) {
            reporter.Diagnose(error);
            return reporter.Show(kBootProgramMissing);
        }
    }

    reporter.Show(StatusText(Status::SerialPortChecking));
    if (!port.Open(portChoice.name, portChoice.openRate)) {
        reporter.Diagnose("cannot open port: " + port.LastOpenError());
        return reporter.Show(StatusText(Status::SerialPortError));
    }
    const StageResult entry = EnterBootMode(port, *device, name, bootProgram, reporter);
    if (!entry.ok) return EndWithFailure(entry, port, reporter);

    reporter.Show(StatusText(Status::Writing));
    const StageResult pages = ProgramPages(port, *image, device->family, reporter);
    if (!pages.ok) return EndWithFailure(pages, port, reporter);
    reporter.Show(StatusText(Status::WriteDataSuccessed));
}

}  // namespace zantor
