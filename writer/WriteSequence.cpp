#include "WriteSequence.h"

#include "BootProgram.h"
#include "SRecordLoader.h"

#include <memory>

namespace zantor {

namespace {

constexpr const char* kLineLost = "the serial line went away (adapter unplugged?)";

JobResult Failure(const StageResult& stage, const SerialPort& port, JobReporter& reporter) {
    if (port.LineLost()) reporter.Diagnose(kLineLost);
    return {stage.failure, stage.suffix};
}

JobResult NoWriteSequence(JobReporter& reporter) {
    reporter.Stage(Status::SerialPortChecking);
    return {Status::IgnoreCpuType, {}};
}

}  // namespace

std::optional<JobResult> LoadWriteData(const DeviceRow& device, const JobFiles& files, JobReporter& reporter,
                                       WriteData& data) {
    data.image.Reset();
    const LoadReport load = LoadSRecordFile(files.srecPath, data.image);
    for (const std::string& note : LoadDiagnostics(files.srecPath, load)) reporter.Diagnose(note);
    if (load.outcome != LoadOutcome::Loaded) return JobResult{LoadFailureStatus(load.outcome), {}};

    data.bootProgram.clear();
    if (device.family && device.family->needsBootProgram) {
        std::string error;
        if (!ReadBootProgram(files.bootProgramPath, data.bootProgram, error)) {
            reporter.Diagnose(error);
            return JobResult{Status::BootProgramMissing, {}};
        }
    }
    return std::nullopt;
}

JobResult WriteToChip(const DeviceRow& device, const WriteData& data, const std::string& portName,
                      SerialPort& port, JobReporter& reporter, VerifyMode verify) {
    const ProtocolFamily* family = device.family;
    if (!family) return NoWriteSequence(reporter);

    reporter.Stage(Status::SerialPortChecking);
    if (!port.Open(portName, device.openRate)) {
        reporter.Diagnose("cannot open port: " + port.LastOpenError());
        return {Status::SerialPortError, {}};
    }
    const StageResult entry = family->enterBootMode(port, device, data.bootProgram, reporter);
    if (!entry.ok) return Failure(entry, port, reporter);

    reporter.Stage(Status::Writing);
    const StageResult pages = family->sendPages(port, data.image, reporter);
    if (!pages.ok) return Failure(pages, port, reporter);
    if (verify != VerifyMode::None && family->verify) {
        reporter.Stage(Status::Verifying);
        const StageResult check = family->verify(port, data.image, verify, reporter);
        if (!check.ok) return Failure(check, port, reporter);
    }
    return {Status::WriteDataSuccessed, {}};
}

JobResult RunWriteSequence(const DeviceRow& device, const JobFiles& files, const std::string& portName,
                           SerialPort& port, JobReporter& reporter, VerifyMode verify) {
    // A name without a write sequence fails before the file is even read.
    if (!device.family) return NoWriteSequence(reporter);
    // Taken once for the whole job and reused for every line and page.
    auto data = std::make_unique<WriteData>();
    if (const auto refused = LoadWriteData(device, files, reporter, *data)) return *refused;
    return WriteToChip(device, *data, portName, port, reporter, verify);
}

}  // namespace zantor
