/*
 * Runs one write job per port on a single loaded file and turns the results into a table, optional
 * report lines and an exit status. The file is loaded first, and a refusal ends the batch there.
 * Then each port gets an observer, a record, a recorder joining the two and an end signal, before
 * any job is made. Job events pass through the recorder to the observer and on to the shared
 * console. The main thread waits for each end signal, destroys the jobs, and only then reads what
 * the observers kept.
 */
#include "BatchFrontEnd.h"

#include "BatchConsole.h"
#include "ConsoleFrontEnd.h"
#include "ExitStatus.h"
#include "InterruptStop.h"
#include "Platform.h"
#include "ReportLines.h"
#include "TracingSerialLine.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>

namespace zantor {

namespace {

using Clock = std::chrono::steady_clock;

// One port's events; like the single job's, they run in the job's own thread.
class PortObserver final : public JobObserver {
public:
    PortObserver(BatchConsole& console, std::size_t port) : console_(console), port_(port) {}

    void Started() override { console_.Started(port_); }
    void StageReached(Status stage) override {
        // Stays set once the verify stage was reached, whatever stage follows, so that
        // VerifyOutcome can tell a failure there from one before it.
        verifying_ = verifying_ || stage == Status::Verifying;
        console_.StageReached(port_, stage);
    }
    void ProgressStarted(int maximum) override { console_.ProgressStarted(port_, maximum); }
    void ProgressStepped() override { console_.ProgressStepped(port_); }
    void Diagnostic(const std::string& text) override { console_.Diagnostic(port_, text); }
    void Ended(const JobResult& result) override {
        // The time runs from the observer's construction, which comes before the port is opened,
        // to the job's end.
        seconds_ = std::chrono::duration<double>(Clock::now() - start_).count();
        result_ = result;
        console_.Ended(port_, result.Text());
    }

    // Read after the job's end has been awaited.
    const std::optional<JobResult>& Result() const { return result_; }
    double Seconds() const { return seconds_; }
    bool Verifying() const { return verifying_; }

private:
    BatchConsole& console_;
    std::size_t port_;
    Clock::time_point start_ = Clock::now();
    std::optional<JobResult> result_;
    double seconds_ = 0;
    bool verifying_ = false;  // the verify stage was reached
};

// The notes on the shared file belong to no port: said once.
class FileNotes final : public JobReporter {
public:
    // Passes on messages only. Loading the file has no row on the console, so its stages and
    // progress are dropped; a message goes to the trace as well when there is one.
    FileNotes(BatchConsole& console, TraceFile* trace) : console_(console), trace_(trace) {}
    void Stage(Status) override {}
    void StartProgress(int32_t) override {}
    void StepProgress() override {}
    void Diagnose(const std::string& text) override {
        if (trace_) WriteTraceNote(*trace_, text);
        console_.Line(console_.Err(), "zantor-cli: " + text);
    }

private:
    BatchConsole& console_;
    TraceFile* trace_;
};

std::string Padded(std::string text, std::size_t width) {
    // Only ever lengthens: a text wider than the column is kept whole.
    text.resize(std::max(width, text.size()), ' ');
    return text;
}

struct BatchOutcome {
    std::string port;
    std::string text;
    double seconds = 0;
    std::string verify;  // empty: no verify was asked for
};

// "sum ok", "read failed", or "-" for a board that never got that far.
std::string VerifyOutcome(VerifyMode mode, const PortObserver& observer) {
    if (mode == VerifyMode::None) return {};
    // A result without the verify stage means that the job ended earlier, so the column shows "-"
    // and not a failed verify.
    if (!observer.Verifying() || !observer.Result()) return "-";
    return std::string(mode == VerifyMode::Sum ? "sum " : "read ") +
           (observer.Result()->Written() ? "ok" : "failed");
}

// The table that ends a batch: a header, then one row per port with its last
// status text and its seconds (one decimal), columns aligned; with a verify
// asked for, how it went last.
std::vector<std::string> SummaryTable(const std::vector<BatchOutcome>& outcomes, bool verifyColumn) {
    const std::string portTitle = "port", textTitle = "last status", secondsTitle = "seconds";
    // Widths start from the titles, so short values cannot make a column narrower than its
    // heading.
    std::size_t portWidth = portTitle.size(), textWidth = textTitle.size();
    for (const BatchOutcome& outcome : outcomes) {
        portWidth = std::max(portWidth, outcome.port.size());
        textWidth = std::max(textWidth, outcome.text.size());
    }
    std::vector<std::string> lines{Padded(portTitle, portWidth) + "  " + Padded(textTitle, textWidth) + "  " +
                                   secondsTitle + (verifyColumn ? "  verify" : "")};
    for (const BatchOutcome& outcome : outcomes) {
        char seconds[32];
        // Right-aligned under the title's 7 characters: 12.34 becomes "12.3" with three spaces
        // before it.
        std::snprintf(seconds, sizeof seconds, "%*.1f", static_cast<int>(secondsTitle.size()), outcome.seconds);
        lines.push_back(Padded(outcome.port, portWidth) + "  " + Padded(outcome.text, textWidth) + "  " + seconds +
                        (verifyColumn ? "  " + outcome.verify : ""));
    }
    return lines;
}

}  // namespace

int WriteBatch(const JobRequest& request, const std::vector<std::string>& ports,
               const std::shared_ptr<TraceFile>& trace, const std::optional<std::string>& reportPath) {
    const std::string device = request.device->name;
    BatchConsole console(stdout, stderr, IsTerminal(stderr) ? stderr : nullptr, ports);

    // Before any job's thread starts, so that they inherit the blocked signals.
    InterruptStop interrupt;

    // Loaded once and shared: a refused file opens no port at all. Meanwhile
    // Ctrl-C ends the program at once.
    auto data = std::make_shared<WriteData>();
    FileNotes notes(console, trace.get());
    if (const auto refused = LoadWriteData(*request.device, request.files, notes, *data)) {
        console.Line(console.Out(), device);
        console.Line(console.Out(), refused->Text());
        for (const std::string& port : ports) {
            // The ports are gone through only for the report: each gets a failed record with the
            // refusal as its status. No write data was accepted, so StartRecord gets a null
            // pointer.
            if (!reportPath) break;
            JobRecord record = StartRecord(request, port, nullptr);
            record.status = refused->Text();
            AppendRecord(*reportPath, record, kExitFailed);
        }
        return kExitFailed;
    }

    // These objects are declared ahead of the jobs because the jobs refer to them, and so they
    // outlive the jobs on any way out. The elements are held by pointer, which keeps their
    // addresses fixed while the vectors grow.
    InlineFrontEnd frontEnd;
    std::vector<std::unique_ptr<PortObserver>> observers;
    std::vector<std::unique_ptr<JobRecord>> records;
    std::vector<std::unique_ptr<RecordingObserver>> recorders;
    std::vector<std::unique_ptr<JobEnd>> ends;
    for (std::size_t port = 0; port < ports.size(); ++port) {
        observers.push_back(std::make_unique<PortObserver>(console, port));
        records.push_back(std::make_unique<JobRecord>(reportPath ? StartRecord(request, ports[port], data.get())
                                                                 : JobRecord{}));
        recorders.push_back(std::make_unique<RecordingObserver>(*observers.back(), *records.back()));
        ends.push_back(std::make_unique<JobEnd>());
        console.Show(port, device);
    }
    // From here ports open: an interrupt is kept until the jobs can take it.
    interrupt.AbortWith([] {});
    std::vector<std::unique_ptr<WriteJob>> jobs;
    for (std::size_t port = 0; port < ports.size(); ++port) {
        // Each job has its own copy of the request with its own port name, while the loaded data
        // is shared by pointer.
        JobRequest job = request;
        job.portName = ports[port];
        job.data = data;
        // The callback captures this port's JobEnd and not the loop index, which has changed or
        // gone by the time the job ends.
        JobEnd& end = *ends[port];
        jobs.push_back(std::make_unique<WriteJob>(std::move(job), frontEnd, *recorders[port], [&end] { end.Set(); },
                                                  std::make_unique<SerialPort>(MakeSystemSerialLine(trace, ports[port]))));
    }
    // Set only when the vector is complete, so that the handler never walks it while jobs are
    // still being added.
    interrupt.AbortWith([&jobs] {
        for (const auto& job : jobs) job->Abort();
    });
    for (const auto& end : ends) end->Wait();
    // The handler refers to the jobs, so it is replaced before they are destroyed; an interrupt
    // arriving later finds nothing to abort.
    interrupt.AbortWith([] {});
    jobs.clear();

    // Takes the block away first, or the printing of the table would draw it again after each
    // line.
    console.Finish();
    std::vector<BatchOutcome> outcomes;
    bool allWritten = true;
    for (std::size_t port = 0; port < ports.size(); ++port) {
        const auto& result = observers[port]->Result();
        // A port without a result counts as not written, and one such port is enough to fail the
        // batch.
        allWritten = allWritten && result && result->Succeeded();
        std::string text = result ? result->Text() : "-";
        if (result && result->afterSequenceFailed) text += " (--after failed)";
        outcomes.push_back({ports[port], text, observers[port]->Seconds(),
                            VerifyOutcome(request.verify, *observers[port])});
    }
    for (const std::string& line : SummaryTable(outcomes, request.verify != VerifyMode::None))
        console.Line(console.Out(), line);

    bool recorded = true;
    for (std::size_t port = 0; port < ports.size() && reportPath; ++port) {
        const auto& result = observers[port]->Result();
        // An interrupt comes first: it marks the record of each port, even of one whose job had
        // succeeded.
        const int exit = interrupt.Interrupted()            ? kExitInterrupted
                         : result && result->Succeeded() ? kExitWritten
                                                         : kExitFailed;
        // AppendRecord stands on the left of && so that it still runs for the remaining ports
        // after one append has failed.
        recorded = AppendRecord(*reportPath, *records[port], exit) && recorded;
    }

    if (interrupt.Interrupted()) {
        console.Line(console.Err(), "zantor-cli: interrupted");
        return kExitInterrupted;
    }
    // Boards that were all written still give the failed status when a report line could not be
    // appended.
    return allWritten && recorded ? kExitWritten : kExitFailed;
}

}  // namespace zantor
