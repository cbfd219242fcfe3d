// One write job: a thread that runs the whole write sequence for one S-record
// file and frees itself when it ends. Create it with `new` and forget it.
#pragma once

#include "JobControls.h"
#include "JobReporter.h"
#include "TComport.h"
#include "WriteSequence.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace zantor {

class SubTask : private JobReporter {
public:
    // Takes the port unopened; the job opens it once the files have been
    // read and closes it exactly once. `onFinished` runs in the worker
    // thread after the port is closed.
    SubTask(std::unique_ptr<TComport> port, JobFiles files, PortChoice portChoice, JobControls controls,
            std::function<void()> onFinished = {});
    SubTask(const SubTask&) = delete;
    SubTask& operator=(const SubTask&) = delete;

    // Jobs still running in this process.
    static std::size_t LiveJobs();
    // Ends every running job's waits at once (the program is quitting).
    static void AbortAll();
    // True when every job ended within the limit.
    static bool WaitForAll(std::chrono::milliseconds limit);

private:
    ~SubTask();
    void Execute();
    void WriteFlash();

    // The six steps that run in the front end's thread.
    void BeginWork();
    void ReadProcessor();
    void ShowStatus();
    void StartProgressStep();
    void StepProgressStep();
    void EndWork();

    // Throws FrontEndGone when the front end can no longer run steps.
    void Synchronize(void (SubTask::*step)());
    void ShowDiagnostic();

    // JobReporter: what protocol code may do to the front end.
    void Show(const std::string& text) override;
    void StartProgress(int32_t maximum) override;
    void StepProgress() override;
    void Diagnose(const std::string& text) override;

    JobFiles Files;
    PortChoice Choice;
    std::string Processor;
    std::unique_ptr<TComport> Port;
    JobControls Controls;
    std::string Message;
    int32_t ProgressMax = 0;
    int32_t ProgressStep = 0;
    std::string PendingDiagnostic;
    std::function<void()> OnFinished;
};

}  // namespace zantor
