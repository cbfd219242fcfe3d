#include "WriteJob.h"

#include <exception>
#include <utility>

namespace zantor {

namespace {
// Steps are posted at most this often, as a console redraws its line.
constexpr std::chrono::milliseconds kStepInterval{100};
}  // namespace

// Shared with the events in flight: an event that runs after its job is gone
// finds `cancelled` set and does nothing.
struct WriteJob::Handoff {
    std::mutex mutex;
    std::condition_variable done;
    uint64_t posted = 0;
    uint64_t ran = 0;
    bool cancelled = false;
};

WriteJob::WriteJob(JobRequest request, FrontEndThread& frontEnd, JobObserver& observer,
                   std::function<void()> onFinished, std::unique_ptr<SerialPort> port)
    : request_(std::move(request)),
      frontEnd_(frontEnd),
      observer_(observer),
      onFinished_(std::move(onFinished)),
      port_(std::move(port)),
      handoff_(std::make_shared<Handoff>()),
      thread_([this] { Run(); }) {}

WriteJob::~WriteJob() {
    {
        std::lock_guard lock(handoff_->mutex);
        handoff_->cancelled = true;
    }
    handoff_->done.notify_all();
    Abort();
    // Every wait of the job is bounded and now aborted: this join is short.
    thread_.join();
}

void WriteJob::Abort() {
    stopped_.store(true);
    port_->Abort();
}

void WriteJob::Run() {
    port_->SetReadTimeout(request_.readTimeout);
    port_->SetBeforeWait([this] { PostStepsIfDue(); });
    try {
        Deliver([this] { observer_.Started(); });
        JobResult result;
        try {
            result = request_.data
                         ? WriteToChip(*request_.device, *request_.data, request_.portName, *port_, *this,
                                       request_.verify, request_.lines)
                         : RunWriteSequence(*request_.device, request_.files, request_.portName, *port_, *this,
                                            request_.verify, request_.lines);
        } catch (const FrontEndGone&) {
            throw;
        } catch (const std::exception& error) {
            // Nothing inside a job throws by design; should something all
            // the same, the job still ends the normal way, never as a success.
            Diagnose(std::string("internal error: ") + error.what());
            result = {Status::WriteDataFailed, {}};
        }
        Deliver([this, &result] { observer_.Ended(result); });
    } catch (const FrontEndGone&) {
    }
    port_->Close();
    if (onFinished_) onFinished_();
    finished_.store(true);
}

void WriteJob::Deliver(std::function<void()> event) {
    PostSteps();
    AwaitRun(Post(std::move(event)));
}

uint64_t WriteJob::Post(std::function<void()> event) {
    const auto handoff = handoff_;
    uint64_t ticket = 0;
    {
        std::lock_guard lock(handoff->mutex);
        if (handoff->cancelled) throw FrontEndGone{};
        ticket = ++handoff->posted;
    }
    frontEnd_.Post([handoff, ticket, event = std::move(event)] {
        {
            std::lock_guard lock(handoff->mutex);
            if (handoff->cancelled) return;
        }
        // The job awaits this before it ends, so `event`'s captures live.
        event();
        {
            std::lock_guard lock(handoff->mutex);
            handoff->ran = ticket;
        }
        handoff->done.notify_all();
    });
    return ticket;
}

// Events run in the order posted, so a later ticket covers the earlier ones.
void WriteJob::AwaitRun(uint64_t ticket) {
    const auto handoff = handoff_;
    std::unique_lock lock(handoff->mutex);
    handoff->done.wait(lock, [&] { return handoff->ran >= ticket || handoff->cancelled; });
    if (handoff->ran < ticket) throw FrontEndGone{};
}

void WriteJob::Stage(Status stage) {
    Deliver([this, stage] { observer_.StageReached(stage); });
}

void WriteJob::StartProgress(int32_t maximum) {
    const int clamped = maximum < 0 ? 0 : maximum;
    Deliver([this, clamped] { observer_.ProgressStarted(clamped); });
    stepsToGo_ = clamped;
}

// Steps are counted here and posted when the job next waits for the chip
// (SetBeforeWait in Run): a post between an answer and the next frame would
// delay that frame, and one per answer would wake the window for every page,
// which on a small machine takes the time the chip's answers need. The step
// that fills the bar goes with the next wait, however soon.
void WriteJob::StepProgress() {
    ++stepsUnposted_;
    --stepsToGo_;
}

void WriteJob::PostStepsIfDue() {
    if (stepsToGo_ > 0 && std::chrono::steady_clock::now() - stepsPostedAt_ < kStepInterval) return;
    try {
        PostSteps();
    } catch (const FrontEndGone&) {
        // The job is being ended: its wait ends at once, its next event throws.
    }
}

void WriteJob::PostSteps() {
    if (stepsUnposted_ == 0) return;
    if (stepInFlight_ != 0) AwaitRun(stepInFlight_);
    const int steps = std::exchange(stepsUnposted_, 0);
    stepsPostedAt_ = std::chrono::steady_clock::now();
    stepInFlight_ = Post([this, steps] {
        for (int step = 0; step < steps; ++step) observer_.ProgressStepped();
    });
}

void WriteJob::Diagnose(const std::string& text) {
    if (stopped_.load()) return;
    port_->Note(text);
    Deliver([this, &text] { observer_.Diagnostic(text); });
}

void WriteJob::Identified(const ChipIdentity& chip) {
    Deliver([this, &chip] { observer_.ChipIdentified(chip); });
}

}  // namespace zantor
