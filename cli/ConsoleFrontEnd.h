// The command line's front end: the job's events run on the main thread,
// status texts become lines on standard output, the bar a line on stderr.
#pragma once

#include "JobEvents.h"
#include "ProgressLine.h"

#include <condition_variable>
#include <cstdio>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

namespace zantor {

// The command line keeps no thread free for events: each runs in the job's
// own thread, before the job goes on, which spares a thread hand-over (and
// its wake-up) between a chip's answer and the next frame.
class InlineFrontEnd final : public FrontEndThread {
public:
    void Post(std::function<void()> step) override { step(); }
};

// Set once by the job's last act, awaited by main().
class JobEnd {
public:
    void Set();
    void Wait();

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool ended_ = false;
};

class ConsoleObserver final : public JobObserver {
public:
    // `progress` may be null: no progress output.
    ConsoleObserver(std::FILE* out, ProgressLine* progress) : out_(out), progress_(progress) {}

    // Status texts the front end shows itself (the device name first).
    void Show(const std::string& text);
    // Set once the job has ended.
    const std::optional<JobResult>& Result() const { return result_; }

    void Started() override;
    void StageReached(Status stage) override;
    void ProgressStarted(int maximum) override;
    void ProgressStepped() override;
    void Diagnostic(const std::string& text) override;
    void Ended(const JobResult& result) override;

private:
    void Print(std::FILE* stream, const std::string& line);

    std::FILE* out_;
    ProgressLine* progress_;
    std::optional<JobResult> result_;
};

}  // namespace zantor
