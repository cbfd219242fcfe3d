// zantor-cli: the write job of the window, from a shell or a Makefile.
#include "AutoDevice.h"
#include "BatchFrontEnd.h"
#include "ChipInfo.h"
#include "CliOptions.h"
#include "ClockedDevice.h"
#include "ConsoleFrontEnd.h"
#include "DeviceTable.h"
#include "ExitStatus.h"
#include "FlashImage.h"
#include "InputClash.h"
#include "InterruptStop.h"
#include "JobPlan.h"
#include "Platform.h"
#include "PortList.h"
#include "LoadFailure.h"
#include "PrintableText.h"
#include "ProgramFile.h"
#include "ReportLines.h"
#include "SettingsFile.h"
#include "StatusText.h"
#include "TraceFile.h"
#include "TracingSerialLine.h"
#include "Version.h"

#include <cstdio>
#include <memory>

using namespace zantor;

namespace {

std::string PageRanges(const FlashImage& image) {
    std::string text;
    for (uint32_t page = 0; page < image.Pages(); ++page) {
        if (image.flags[page] != FlashImage::kMarked) continue;
        uint32_t last = page;
        while (last + 1 < image.Pages() && image.flags[last + 1] == FlashImage::kMarked) ++last;
        if (!text.empty()) text += ",";
        text += std::to_string(page);
        if (last != page) text += "-" + std::to_string(last);
        page = last;
    }
    return text;
}

int CheckFile(const std::string& path, std::optional<uint32_t> binaryAddress, const std::string& device) {
    const InterruptStop interrupt;
    // Only a device named here: the file's check needs no settings.
    const DeviceRow* row = nullptr;
    if (!device.empty()) {
        std::string why;
        row = FindDevice(device, &why);
        if (!row) {
            std::fprintf(stderr, "zantor-cli: %s\n", why.c_str());
            return kExitUsage;
        }
    }
    auto image = std::make_unique<FlashImage>();
    image->Reset(row ? ImageReach(*row) : FlashImage::kSize);
    const LoadReport report = LoadProgramFile(path, *image, binaryAddress);
    for (const std::string& note : LoadDiagnostics(path, report)) std::fprintf(stderr, "%s\n", note.c_str());
    if (report.outcome != LoadOutcome::Loaded) {
        std::printf("%s\n", StatusText(LoadFailureStatus(report.outcome)));
        return kExitFailed;
    }
    std::printf("format: %s\n", FormatName(report.format));
    for (const LoadedRange& range : report.ranges)
        std::printf("range: 0x%05X-0x%05X %u bytes\n", range.address, range.address + range.length - 1, range.length);
    std::printf("bytes: %u\n", report.LoadedBytes());
    std::printf("%s: %zu\n", report.format == ImageFormat::Elf ? "segments" : "records", report.records);
    std::printf("address range: 0x%05X-0x%05X\n", report.lowAddress, report.highAddress - 1);
    std::printf("pages: %u", image->MarkedPages());
    const std::string ranges = PageRanges(*image);
    std::printf("%s%s\n", ranges.empty() ? "" : " ", ranges.c_str());
    return kExitWritten;
}

// No port is no failure: a script gets an empty list, the user a note.
int ListPorts() {
    try {
        const std::vector<PortInfo> ports = ListSerialPorts();
        for (const PortInfo& port : ports) std::printf("%s\n", FormatPortLine(port).c_str());
        if (ports.empty()) std::fprintf(stderr, "zantor-cli: no serial ports found\n");
        return kExitWritten;
    } catch (const PortListError& error) {
        std::fprintf(stderr, "zantor-cli: cannot list the serial ports: %s\n", error.what());
        return kExitFailed;
    }
}

// The port and device the window would use, unless given; `settingsPath`
// names the file a device came from, empty when it was given.
bool ResolveTarget(const CliOptions& options, std::vector<std::string>& ports, std::string& device,
                   std::string& settingsPath, bool& deviceNamed) {
    PortAndDevice values{kDefaultPort, kDefaultDevice};
    deviceNamed = true;
    if (options.ports.empty() || !options.device) {
        try {
            settingsPath = SettingsPathFor(ExecutableFolder());
            values = ResolvePortAndDevice(settingsPath, &deviceNamed);
        } catch (const SettingsFileError& error) {
            std::fprintf(stderr, "zantor-cli: %s\n", error.what());
            return false;
        }
    }
    ports = options.ports.empty() ? std::vector<std::string>{values.port} : options.ports;
    device = options.device.value_or(values.device);
    if (options.device) {
        settingsPath.clear();
        deviceNamed = true;
    }
    return true;
}

// The loader's notes, said before any job runs.
class LoadNotes final : public JobReporter {
public:
    LoadNotes(ConsoleObserver& observer, TraceFile* trace) : observer_(observer), trace_(trace) {}
    void Stage(Status) override {}
    void StartProgress(int32_t) override {}
    void StepProgress() override {}
    void Diagnose(const std::string& text) override {
        if (trace_) WriteTraceNote(*trace_, text);
        observer_.Diagnostic(text);
    }

private:
    ConsoleObserver& observer_;
    TraceFile* trace_;
};

// One port: status lines exactly as the window shows them.
int WriteOne(JobRequest request, const std::string& device, const std::shared_ptr<TraceFile>& trace,
             const std::optional<std::string>& reportPath) {
    // Before the job's thread starts, so that it inherits the blocked signals.
    InterruptStop interrupt;
    std::unique_ptr<ProgressLine> progress;
    if (IsTerminal(stderr)) progress = std::make_unique<ProgressLine>(stderr);
    ConsoleObserver observer(stdout, progress.get());
    observer.Show(device);
    // Read here rather than in the job, where Ctrl-C ends the program at once.
    auto data = std::make_shared<WriteData>();
    LoadNotes notes(observer, trace.get());
    if (const auto refused = LoadWriteData(*request.device, request.files, notes, *data)) {
        observer.Ended(*refused);
        if (reportPath) {
            JobRecord record = StartRecord(request, request.portName, nullptr);
            record.status = refused->Text();
            AppendRecord(*reportPath, record, kExitFailed);
        }
        return kExitFailed;
    }
    JobRecord record;
    if (reportPath) record = StartRecord(request, request.portName, data.get());
    RecordingObserver recording(observer, record);
    request.data = std::move(data);

    InlineFrontEnd frontEnd;
    JobEnd end;
    // From here the port opens: an interrupt is kept until the job can take it.
    interrupt.AbortWith([] {});
    {
        WriteJob job(std::move(request), frontEnd, recording, [&end] { end.Set(); },
                     std::make_unique<SerialPort>(MakeSystemSerialLine(trace)));
        interrupt.AbortWith([&job] { job.Abort(); });
        end.Wait();
        interrupt.AbortWith([] {});
    }
    int status = observer.Result() && observer.Result()->Succeeded() ? kExitWritten : kExitFailed;
    if (interrupt.Interrupted()) {
        std::fprintf(stderr, "zantor-cli: interrupted\n");
        status = kExitInterrupted;
    }
    if (reportPath && !AppendRecord(*reportPath, record, status) && status == kExitWritten) status = kExitFailed;
    return status;
}

// --chip and --clock-mode go only with a chip that is asked what it is.
bool ApplyChipChoices(const CliOptions& options, const std::string& device, const DeviceRow*& row) {
    if (options.chip.empty() && !options.clockMode && options.rate == 0 && !options.maxRate) return true;
    if (!IsAutoName(device)) {
        std::fprintf(stderr, "zantor-cli: --chip, --clock-mode and --rate go with \"%s\" only, not \"%s\"\n", kAutoNameForm,
                     device.c_str());
        return false;
    }
    row = WithChipChoices(*row, {options.chip, options.clockMode, options.rate, options.maxRate});
    return true;
}

int AskChip(const CliOptions& options) {
    std::vector<std::string> ports;
    std::string device;
    std::string settingsPath;
    bool deviceNamed = true;
    if (!ResolveTarget(options, ports, device, settingsPath, deviceNamed)) return kExitFailed;
    std::string why;
    const DeviceRow* row = IsAutoName(device) ? FindWritableDevice(device, &why) : nullptr;
    if (!row) {
        std::fprintf(stderr, "zantor-cli: --info asks a chip of the inquiry/selection boot mode: name it \"%s\"%s%s\n",
                     kAutoNameForm, why.empty() ? "" : "; ", why.c_str());
        return kExitUsage;
    }
    if (ports.size() > 1) {
        std::fprintf(stderr, "zantor-cli: --info asks one chip: name one port\n");
        return kExitUsage;
    }
    if (!ApplyChipChoices(options, device, row)) return kExitUsage;
    std::shared_ptr<TraceFile> trace;
    if (options.tracePath && !(trace = TraceFile::Create(*options.tracePath, why))) {
        std::fprintf(stderr, "zantor-cli: %s\n", why.c_str());
        return kExitUsage;
    }
    return ShowChipInfo(*row, ports.front(), options.readTimeout.value_or(SerialPort::kReadTimeout), trace);
}

// A usage error, said, when the `what` file (a trace, a report) is one that
// the job reads, by whatever name: writing it would destroy the user's
// firmware or write into a port.
bool WritesOverAnInput(const char* what, const std::optional<std::string>& output, const CliOptions& options,
                       const std::vector<std::string>& ports, const DeviceRow& row) {
    if (!output) return false;
    const std::string boot = row.bootFile ? ExecutableFolder() + row.bootFile : std::string();
    const std::string input =
        OverwrittenInput(*output, JobInputs(options.file, boot, ports, SettingsPathFor(ExecutableFolder())));
    if (input.empty()) return false;
    std::fprintf(stderr, "zantor-cli: the %s file %s is %s, which this job reads: writing it would destroy that; "
                 "name another file\n", what, Printable(*output).c_str(), Printable(input).c_str());
    return true;
}

int WriteFile(const CliOptions& options) {
    std::vector<std::string> ports;
    std::string device;
    std::string settingsPath;
    bool deviceNamed = true;
    if (!ResolveTarget(options, ports, device, settingsPath, deviceNamed)) return kExitFailed;
    if (!deviceNamed) {
        std::fprintf(stderr, "zantor-cli: %s names no device; give one with -d (zantor-cli --list-devices %s)\n",
                     settingsPath.c_str(), "lists them");
        return kExitUsage;
    }
    // A job for a device no write sequence serves could only fail.
    std::string why;
    const DeviceRow* row = FindWritableDevice(device, &why);
    if (!row) {
        const bool clockNamed = IsClockedName(device) || IsAutoName(device);
        if (clockNamed) std::printf("%s\n", StatusText(Status::ClockRefused));
        const std::string from = settingsPath.empty() ? "" : " (from " + settingsPath + ")";
        std::fprintf(stderr, "zantor-cli: %s%s; zantor-cli %s\n", Printable(why).c_str(), Printable(from).c_str(),
                     clockNamed ? "--help says how to name a clock" : "--list-devices lists them");
        return kExitUsage;
    }
    if (!ApplyChipChoices(options, device, row)) return kExitUsage;
    if (options.verify != VerifyMode::None && !row->family->verify && !row->family->writeWhole) {
        std::fprintf(stderr,
                     "zantor-cli: --verify: %s (%s family) cannot read back its flash; its page echo already "
                     "checks what the chip received\n",
                     device.c_str(), row->family->name);
        return kExitUsage;
    }
    for (const std::string& port : ports) {
        if (const std::string why = AfterSequenceWontLast(options.lines.after, port); !why.empty()) {
            std::fprintf(stderr, "zantor-cli: %s; give --after run, or none\n", Printable(why).c_str());
            return kExitUsage;
        }
    }
    // Checked before anything is opened for writing, which would empty it.
    if (WritesOverAnInput("trace", options.tracePath, options, ports, *row) ||
        WritesOverAnInput("report", options.reportPath, options, ports, *row))
        return kExitUsage;
    if (options.tracePath && options.reportPath &&
        (*options.tracePath == *options.reportPath || SameFile(*options.tracePath, *options.reportPath))) {
        std::fprintf(stderr, "zantor-cli: the report file and the trace file are one: name two files\n");
        return kExitUsage;
    }
    // Made before the port is touched: a trace that cannot be written is a usage error.
    std::shared_ptr<TraceFile> trace;
    if (options.tracePath) {
        // Checked before the file is made afresh, which would empty it.
        if (const int stream = StandardStreamAt(*options.tracePath)) {
            std::fprintf(stderr,
                         "zantor-cli: the trace file %s is this program's standard %s: the trace and the status "
                         "lines would write over each other; name another file\n",
                         options.tracePath->c_str(), stream == 1 ? "output" : "error");
            return kExitUsage;
        }
        trace = TraceFile::Create(*options.tracePath, why);
        if (!trace) {
            std::fprintf(stderr, "zantor-cli: %s\n", Printable(why).c_str());
            return kExitUsage;
        }
    }
    auto request = PlanJob(options.file, device, ports.front(), ExecutableFolder());
    if (!request) {
        std::printf("%s\n", StatusText(Status::BootProgramMissing));
        std::fprintf(stderr, "zantor-cli: no boot program file for \"%s\" beside %s\n", device.c_str(),
                     ExecutableFolder().c_str());
        return kExitFailed;
    }
    request->device = row;
    if (options.readTimeout) request->readTimeout = *options.readTimeout;
    request->verify = options.verify;
    request->lines = options.lines;
    request->files.binaryAddress = options.binaryAddress;
    const int status =
        ports.size() > 1 ? WriteBatch(*request, ports, trace, options.reportPath)
                         : WriteOne(std::move(*request), device, trace, options.reportPath);
    // A trace cut short is said whether one board or several were written.
    if (trace && !trace->Failure().empty()) std::fprintf(stderr, "zantor-cli: %s\n", trace->Failure().c_str());
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    GuardStandardStreams();
    const std::vector<std::string> args = ProgramArguments(argc, argv);
    CliOptions options;
    std::string error;
    if (!ParseCliOptions(args, options, error)) {
        std::fprintf(stderr, "zantor-cli: %s\n%s", Printable(error).c_str(), kCliUsage);
        return kExitUsage;
    }
    switch (options.action) {
    case CliOptions::Action::Help:
        std::printf("%s\n%s", kCliUsage, kCliHelp);
        return 0;
    case CliOptions::Action::Version:
        std::printf("zantor-cli %s\n", kVersion);
        return 0;
    case CliOptions::Action::ListDevices:
        for (const DeviceRow& row : WritableDevices()) std::printf("%s\n", row.name);
        // Not a name to pick from a list: the user writes in the clock.
        std::fprintf(stderr, "zantor-cli: any other chip of the inquiry/selection boot mode: \"%s\", e.g. \"%s\"\n",
                     kAutoNameForm, kAutoNameEntry);
        return 0;
    case CliOptions::Action::ListPorts:
        return ListPorts();
    case CliOptions::Action::Check:
        return CheckFile(options.file, options.binaryAddress, options.device.value_or(""));
    case CliOptions::Action::Info:
        return AskChip(options);
    case CliOptions::Action::Write: {
        // A reader that went away costs its lines, never the chip its write.
        const int status = WriteFile(options);
        if (std::fflush(stdout) != 0 || std::ferror(stdout))
            std::fprintf(stderr, "zantor-cli: standard output could not be written: status lines were dropped\n");
        return status;
    }
    }
    return kExitUsage;
}
