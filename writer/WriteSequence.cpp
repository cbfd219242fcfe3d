#include "WriteSequence.h"

#include "BootProgram.h"
#include "FlashImage.h"
#include "SRecordLoader.h"

#include <memory>
#include <vector>

namespace zantor {

namespace {

constexpr const char* kLineLost = "the serial line went away (adapter unplugged?)";

JobResult Failure(const StageResult& stage, const SerialPort& port, JobReporter& reporter) {
    if (port.LineLost()) reporter.Diagnose(kLineLost);
    return {stage.failure, stage.suffix};
}

}  // namespace

JobResult RunWriteSequence(const DeviceRow& device, const JobFiles& files, const std::string& portName,
                           SerialPort& port, JobReporter& reporter) {
    const ProtocolFamily* family = device.family;
    if (!family) {
        reporter.Stage(Status::SerialPortChecking);
        return {Status::IgnoreCpuType, {}};
    }

    // Taken once for the whole job and reused for every line and page.
    auto image = std::make_unique<FlashImage>();
    image->Reset();
    const LoadReport load = LoadSRecordFile(files.srecPath, *image);
    for (const std::string& note : LoadDiagnostics(files.srecPath, load)) reporter.Diagnose(note);
    if (load.outcome != LoadOutcome::Loaded) return {LoadFailureStatus(load.outcome), {}};

    std::vector<uint8_t> bootProgram;
    if (family->needsBootProgram) {
        std::string error;
        if (!ReadBootProgram(files.bootProgramPath, bootProgram, error)) {
            reporter.Diagnose(error);
            return {Status::BootProgramMissing, {}};
        }
    }

    reporter.Stage(Status::SerialPortChecking);
    if (!port.Open(portName, device.openRate)) {
        reporter.Diagnose("cannot open port: " + port.LastOpenError());
        return {Status::SerialPortError, {}};
    }
    const StageResult entry = family->enterBootMode(port, device, bootProgram, reporter);
    if (!entry.ok) return Failure(entry, port, reporter);

    reporter.Stage(Status::Writing);
    const StageResult pages = family->sendPages(port, *image, reporter);
    if (!pages.ok) return Failure(pages, port, reporter);
    return {Status::WriteDataSuccessed, {}};
}

}  // namespace zantor
