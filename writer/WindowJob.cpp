#include "WindowJob.h"

#include "AutoDevice.h"
#include "ClockedDevice.h"
#include "DeviceTable.h"
#include "InputClash.h"
#include "JobPlan.h"
#include "JobRecord.h"
#include "Platform.h"
#include "ProgramFile.h"

namespace zantor {

namespace {

// Keeps the job's record from its events and appends it when the job ends.
class ReportingObserver final : public JobObserver {
public:
    ReportingObserver(JobObserver& display, JobRecord record, std::string path)
        : display_(display), record_(std::move(record)), recording_(display, record_), path_(std::move(path)) {}

    void Started() override { recording_.Started(); }
    void StageReached(Status stage) override { recording_.StageReached(stage); }
    void ProgressStarted(int maximum) override { recording_.ProgressStarted(maximum); }
    void ProgressStepped() override { recording_.ProgressStepped(); }
    void Diagnostic(const std::string& text) override { recording_.Diagnostic(text); }
    void ChipIdentified(const ChipIdentity& chip) override { recording_.ChipIdentified(chip); }
    void Ended(const JobResult& result) override {
        record_.exit = result.Succeeded() ? 0 : 1;
        recording_.Note(result);
        // Before the display's end, so that its details can still say so.
        std::string error;
        if (!AppendWholeLine(path_, JsonLine(record_), error)) display_.Diagnostic("report: " + error);
        display_.Ended(result);
    }

private:
    JobObserver& display_;
    JobRecord record_;
    RecordingObserver recording_;
    std::string path_;
};

// The record's format and bytes: the job reads the file itself, later.
JobRecord WindowRecord(const JobRequest& request) {
    auto data = std::make_unique<WriteData>();
    data->image.Reset(ImageReach(*request.device));
    const LoadReport load = LoadProgramFile(request.files.programPath, data->image, request.files.binaryAddress);
    data->format = load.format;
    data->fileBytes = load.LoadedBytes();
    return StartRecord(request, request.portName, load.outcome == LoadOutcome::Loaded ? data.get() : nullptr);
}

}  // namespace

void WindowJob::Start(const std::string& programPath, const std::string& deviceName, const std::string& portName,
                      const std::string& folder, VerifyMode verify, const ModemSequences& lines,
                      const std::string& reportPath) {
    if (Running()) return;
    auto request = PlanJob(programPath, deviceName, portName, folder);
    if (!request) {
        std::string why;
        const bool known = FindDevice(deviceName, &why) != nullptr;
        // A clock is named by the user alone: say that it is the fault.
        const bool clockNamed = IsClockedName(deviceName) || IsAutoName(deviceName);
        display_.ShowText(StatusText(!known && clockNamed ? Status::ClockRefused : Status::BootProgramMissing));
        if (!known) display_.Diagnostic(why);
        return;
    }
    request->readTimeout = readTimeout_;
    request->verify = verify;
    request->lines = lines;
    display_.ShowText(deviceName);
    job_.reset();  // the last job, long finished
    recorder_.reset();
    // A report named like a file or port the job reads would be written into it.
    const std::string input =
        reportPath.empty()
            ? std::string()
            : OverwrittenInput(reportPath, JobInputs(programPath, request->files.bootProgramPath, {portName}));
    if (!input.empty())
        display_.Diagnostic("report: " + reportPath + " is " + input + ": no record is written into it");
    else if (!reportPath.empty())
        recorder_ = std::make_unique<ReportingObserver>(display_, WindowRecord(*request), reportPath);
    job_ = std::make_unique<WriteJob>(std::move(*request), frontEnd_, recorder_ ? *recorder_ : display_);
}

}  // namespace zantor
