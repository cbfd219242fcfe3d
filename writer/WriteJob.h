// One write job: a thread that runs the write sequence for one file and
// reports to its front end through events. The front end owns the job;
// destroying it ends the job at once (its waits are aborted) and joins it.
#pragma once

#include "DeviceTable.h"
#include "JobEvents.h"
#include "JobReporter.h"
#include "SerialPort.h"
#include "WriteSequence.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace zantor {

struct JobRequest {
    const DeviceRow* device = nullptr;
    JobFiles files;
    std::string portName;
    std::chrono::milliseconds readTimeout = SerialPort::kReadTimeout;
    // Already loaded and accepted (LoadWriteData): the job sends it as it is
    // and reads no file. Empty: the job loads `files` itself.
    std::shared_ptr<const WriteData> data;
    // Unused for a device whose family cannot read back.
    VerifyMode verify = VerifyMode::None;
    // DTR/RTS before and after the write; none by default.
    ModemSequences lines{};
};

class WriteJob : private JobReporter {
public:
    // `frontEnd` and `observer` must outlive the job. `onFinished` runs in
    // the job's thread after the port is closed, the job's very last act.
    WriteJob(JobRequest request, FrontEndThread& frontEnd, JobObserver& observer,
             std::function<void()> onFinished = {},
             std::unique_ptr<SerialPort> port = std::make_unique<SerialPort>());
    // Call in the front end's thread.
    ~WriteJob();
    WriteJob(const WriteJob&) = delete;
    WriteJob& operator=(const WriteJob&) = delete;

    // Callable from any thread: every wait of the job ends at once.
    void Abort();
    // True once the job's thread has closed the port and run `onFinished`.
    bool Finished() const { return finished_.load(); }

private:
    struct Handoff;
    struct FrontEndGone {};

    void Run();
    // Runs `event` in the front end's thread and waits for it; throws
    // FrontEndGone when the job is being destroyed.
    void Deliver(std::function<void()> event);
    // Posts `event` and returns its ticket without waiting.
    uint64_t Post(std::function<void()> event);
    // Waits until the event with `ticket` (and every earlier one) has run.
    void AwaitRun(uint64_t ticket);

    void Stage(Status stage) override;
    void StartProgress(int32_t maximum) override;
    void StepProgress() override;
    void Diagnose(const std::string& text) override;
    void Identified(const ChipIdentity& chip) override;
    // Posts the steps counted and not yet shown, as one event.
    void PostSteps();
    // The same before a wait for the chip, when the interval has passed or
    // the bar is full; never throws.
    void PostStepsIfDue();

    JobRequest request_;
    FrontEndThread& frontEnd_;
    JobObserver& observer_;
    std::function<void()> onFinished_;
    std::unique_ptr<SerialPort> port_;
    std::shared_ptr<Handoff> handoff_;
    // The last progress event posted and not yet awaited: it runs in the
    // front end while the next frame is on the wire, never more than one.
    uint64_t stepInFlight_ = 0;
    // Steps come faster than a window needs to show them: they are counted
    // and posted together, at most one event per interval, and all of them
    // before any other event. Job thread only.
    int stepsUnposted_ = 0;
    int stepsToGo_ = 0;  // until the bar is full
    std::chrono::steady_clock::time_point stepsPostedAt_{};
    std::atomic<bool> finished_{false};
    // Once stopped, every read ends empty at once: a note on what the chip
    // did not answer would then be untrue, so none is passed on.
    std::atomic<bool> stopped_{false};
    std::jthread thread_;  // last: starts once everything above is in place
};

}  // namespace zantor
