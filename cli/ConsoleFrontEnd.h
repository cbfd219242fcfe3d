// The command line's front end: the job's events run on the main thread,
// status texts become lines on standard output, the bar a line on stderr.
#pragma once

#include "JobEvents.h"
#include "ProgressLine.h"

#include <condition_variable>
#include <cstdio>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

namespace zantor {

// Events from the job's thread, run by the thread that calls Pump().
class MainThreadQueue final : public FrontEndThread {
public:
    void Post(std::function<void()> step) override;

    // Runs posted steps until Finish() has been called and none is left;
    // the job's own waits are bounded, so this ends.
    void Pump();
    // Callable from any thread.
    void Finish();

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::function<void()>> queue_;
    bool finished_ = false;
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
