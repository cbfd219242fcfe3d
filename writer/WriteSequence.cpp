#include "WriteSequence.h"

#include "BootProgram.h"
#include "ModemSequenceRun.h"
#include "LoadFailure.h"
#include "ProgramFile.h"

#include <cstdio>
#include <memory>

namespace zantor {

namespace {

constexpr const char* kNoModemLines = "this port has no DTR/RTS lines";
constexpr const char* kLineLost = "the serial line went away (adapter unplugged?)";

JobResult Failure(const StageResult& stage, const SerialPort& port, JobReporter& reporter) {
    if (port.LineLost()) reporter.Diagnose(kLineLost);
    return {stage.failure, stage.suffix};
}

// Said once, before the chip is touched: what the adapter's timer will cost
// and how to be rid of it.
void NoteHeldAnswers(const SerialPort& port, const std::string& portName, const ProtocolFamily& family,
                     const FlashImage& image, JobReporter& reporter) {
    const LineLatency latency = port.Latency();
    if (latency.timerMs <= 1) return;
    const uint32_t answers = family.answersBeforePages + family.answersPerPage * image.MarkedPages();
    char cost[64];
    std::snprintf(cost, sizeof cost, "%.1f s", answers * latency.timerMs / 1000.0);
    reporter.Diagnose("the USB adapter on " + portName + " holds back the end of each answer for " +
                      std::to_string(latency.timerMs) + " ms (its latency timer, " + latency.setting +
                      (latency.lowLatency == LineLatency::Request::Refused ? "; the driver refused low latency" : "") + "): about " +
                      std::to_string(answers) + " answers x " + std::to_string(latency.timerMs) + " ms = " + cost +
                      " more for this job. To make it 1 ms for good: " + latency.fix);
}

// From the open port to the last page.
JobResult WriteOpenPort(const ProtocolFamily& family, const DeviceRow& device, const WriteData& data,
                        const std::string& portName, SerialPort& port, JobReporter& reporter, VerifyMode verify) {
    NoteHeldAnswers(port, portName, family, data.image, reporter);
    if (family.writeWhole) {
        const StageResult whole = family.writeWhole(port, device, data, verify, reporter);
        if (!whole.ok) return Failure(whole, port, reporter);
        return {Status::WriteDataSuccessed, {}};
    }
    const StageResult entry = family.enterBootMode(port, device, data.bootProgram, reporter);
    if (!entry.ok) return Failure(entry, port, reporter);

    reporter.Stage(Status::Writing);
    const StageResult pages = family.sendPages(port, data.image, reporter);
    if (!pages.ok) return Failure(pages, port, reporter);
    if (verify != VerifyMode::None && family.verify) {
        reporter.Stage(Status::Verifying);
        const StageResult check = family.verify(port, data.image, verify, reporter);
        if (!check.ok) return Failure(check, port, reporter);
    }
    return {Status::WriteDataSuccessed, {}};
}

JobResult NoWriteSequence(JobReporter& reporter) {
    reporter.Stage(Status::SerialPortChecking);
    return {Status::IgnoreCpuType, {}};
}

}  // namespace

std::optional<JobResult> LoadWriteData(const DeviceRow& device, const JobFiles& files, JobReporter& reporter,
                                       WriteData& data) {
    data.image.Reset(ImageReach(device));
    const LoadReport load = LoadProgramFile(files.programPath, data.image, files.binaryAddress);
    data.format = load.format;
    data.fileBytes = load.outcome == LoadOutcome::Loaded ? load.LoadedBytes() : 0;
    for (const std::string& note : LoadDiagnostics(files.programPath, load)) reporter.Diagnose(note);
    if (load.outcome != LoadOutcome::Loaded) return JobResult{LoadFailureStatus(load.outcome), {}};

    data.bytesPastImage = load.clippedBytes;
    data.recordsPastImage = load.outside;
    data.bootProgram.clear();
    if (device.family && device.family->needsBootProgram) {
        std::string error;
        std::string note;
        if (!ReadBootProgram(files.bootProgramPath, data.bootProgram, error, note)) {
            reporter.Diagnose(error);
            return JobResult{Status::BootProgramMissing, {}};
        }
        if (!note.empty()) reporter.Diagnose(note);
    }
    return std::nullopt;
}

JobResult WriteToChip(const DeviceRow& device, const WriteData& data, const std::string& portName,
                      SerialPort& port, JobReporter& reporter, VerifyMode verify, const ModemSequences& lines) {
    const ProtocolFamily* family = device.family;
    if (!family) return NoWriteSequence(reporter);

    reporter.Stage(Status::SerialPortChecking);
    if (const std::string why = AfterSequenceWontLast(lines.after, portName); !why.empty()) {
        reporter.Diagnose(why + "; nothing was sent");
        return {Status::SerialPortError, {}};
    }
    if (!port.Open(portName, device.openRate)) {
        reporter.Diagnose("cannot open port: " + port.LastOpenError());
        return {Status::SerialPortError, {}};
    }
    if (lines.Any()) {
        std::string why;
        if (!port.HasModemLines(why)) {
            reporter.Diagnose(kNoModemLines);
            reporter.Diagnose(why + "; no reset sequence was run and no byte sent");
            return {Status::SerialPortError, {}};
        }
    }
    JobResult result;
    if (!lines.before.Empty() && !RunModemSequence(port, lines.before, "before the write", reporter)) {
        result = Failure({false, Status::SerialPortError, {}}, port, reporter);
    } else {
        port.DropArrived();
        result = WriteOpenPort(*family, device, data, portName, port, reporter, verify);
        // A board that stays out of boot mode after its reset sequence is most
        // often wired the other way round.
        if (result.status == Status::SerialPortError && !lines.before.Empty() && !port.Stopped() &&
            !port.LineLost())
            reporter.Diagnose("the chip did not enter boot mode after the reset sequence (" + lines.before.text +
                              "): check how DTR and RTS reach its reset and mode pins, and whether the board "
                              "wants the other polarity (the -inverted recipes)");
    }
    // Also after a failure, so that a board is never left in boot mode; but
    // Ctrl-C means stop now: no board is reset behind the user's back.
    if (!lines.after.Empty() && !port.Stopped() &&
        !RunModemSequence(port, lines.after, "after the write", reporter))
        result.afterSequenceFailed = !port.Stopped();
    return result;
}

JobResult RunWriteSequence(const DeviceRow& device, const JobFiles& files, const std::string& portName,
                           SerialPort& port, JobReporter& reporter, VerifyMode verify,
                           const ModemSequences& lines) {
    // A name without a write sequence fails before the file is even read.
    if (!device.family) return NoWriteSequence(reporter);
    // Taken once for the whole job and reused for every line and page.
    auto data = std::make_unique<WriteData>();
    if (const auto refused = LoadWriteData(device, files, reporter, *data)) return *refused;
    return WriteToChip(device, *data, portName, port, reporter, verify, lines);
}

}  // namespace zantor
