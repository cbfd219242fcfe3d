#include "SubTask.h"

#include <condition_variable>
#include <exception>
#include <mutex>
#include <set>
#include <thread>

namespace zantor {

namespace {

struct FrontEndGone {};

// Live jobs, so that a quitting program can end them instead of leaving
// threads behind that outlive the window they report to.
struct JobRegistry {
    std::mutex mutex;
    std::condition_variable ended;
    std::set<TComport*> ports;  // of the live jobs
    std::size_t live = 0;
    bool aborting = false;

    // Never destroyed: a worker may still be leaving while the program exits.
    static JobRegistry& Instance() {
        static auto* registry = new JobRegistry;
        return *registry;
    }
};

}  // namespace

SubTask::SubTask(std::unique_ptr<TComport> port, JobFiles files, PortChoice portChoice,
                 JobControls controls, std::function<void()> onFinished)
    : Files(std::move(files)),
      Choice(std::move(portChoice)),
      Port(std::move(port)),
      Controls(std::move(controls)),
      OnFinished(std::move(onFinished)) {
    auto& registry = JobRegistry::Instance();
    {
        std::lock_guard lock(registry.mutex);
        ++registry.live;
        registry.ports.insert(Port.get());
        if (registry.aborting) Port->Abort();
    }
    // Started last, so the body never sees a half-built object.
    std::thread([this] { Execute(); }).detach();
}

SubTask::~SubTask() = default;

std::size_t SubTask::LiveJobs() {
    auto& registry = JobRegistry::Instance();
    std::lock_guard lock(registry.mutex);
    return registry.live;
}

void SubTask::AbortAll() {
    auto& registry = JobRegistry::Instance();
    std::lock_guard lock(registry.mutex);
    registry.aborting = true;
    for (TComport* port : registry.ports) port->Abort();
}

bool SubTask::WaitForAll(std::chrono::milliseconds limit) {
    auto& registry = JobRegistry::Instance();
    std::unique_lock lock(registry.mutex);
    return registry.ended.wait_for(lock, limit, [&] { return registry.live == 0; });
}

void SubTask::Execute() {
    bool frontEnd = true;
    try {
        Synchronize(&SubTask::BeginWork);
        WriteFlash();
    } catch (const FrontEndGone&) {
        frontEnd = false;
    } catch (const std::exception& error) {
        // Nothing inside a job throws by design; should something all the
        // same, the job still ends the normal way.
        try {
            Diagnose(std::string("internal error: ") + error.what());
        } catch (const FrontEndGone&) {
            frontEnd = false;
        }
    }
    if (frontEnd) {
        try {
            Synchronize(&SubTask::EndWork);
        } catch (const FrontEndGone&) {
        }
    }
    auto& registry = JobRegistry::Instance();
    {
        std::lock_guard lock(registry.mutex);
        registry.ports.erase(Port.get());
        Port->Close();
        Port.reset();
    }
    if (OnFinished) OnFinished();
    delete this;
    {
        std::lock_guard lock(registry.mutex);
        --registry.live;
    }
    registry.ended.notify_all();
}

void SubTask::WriteFlash() {
    Synchronize(&SubTask::ReadProcessor);
    RunWriteSequence(Processor, Files, Choice, *Port, *this);
}

// --- steps that run in the front end's thread -------------------------------

void SubTask::Synchronize(void (SubTask::*step)()) {
    if (!Controls.sync || !Controls.sync->Run([this, step] { (this->*step)(); })) throw FrontEndGone{};
}

void SubTask::BeginWork() {
    Controls.progress->SetVisible(true);
    Controls.button->SetVisible(false);
}

void SubTask::ReadProcessor() { Processor = Controls.label->Text(); }

void SubTask::ShowStatus() { Controls.label->SetText(Message); }

void SubTask::StartProgressStep() {
    Controls.progress->SetVisible(true);
    Controls.progress->SetMaximum(ProgressMax);
    Controls.progress->SetPosition(0);
}

void SubTask::StepProgressStep() { Controls.progress->StepBy(ProgressStep); }

void SubTask::EndWork() {
    Controls.progress->SetVisible(false);
    Controls.button->SetVisible(true);
}

void SubTask::ShowDiagnostic() {
    if (Controls.diagnostics) Controls.diagnostics->Diagnostic(PendingDiagnostic);
}

// --- JobReporter ------------------------------------------------------------

void SubTask::Show(const std::string& text) {
    Message = text;
    Synchronize(&SubTask::ShowStatus);
}

void SubTask::StartProgress(int32_t maximum) {
    ProgressMax = maximum < 0 ? 0 : maximum;
    Synchronize(&SubTask::StartProgressStep);
    ProgressStep = 1;
}

void SubTask::StepProgress() { Synchronize(&SubTask::StepProgressStep); }

void SubTask::Diagnose(const std::string& text) {
    if (!Controls.diagnostics) return;
    PendingDiagnostic = text;
    Synchronize(&SubTask::ShowDiagnostic);
}

}  // namespace zantor
