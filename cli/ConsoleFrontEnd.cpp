#include "ConsoleFrontEnd.h"

#include "PrintableText.h"

namespace zantor {

void JobEnd::Set() {
    {
        std::lock_guard lock(mutex_);
        ended_ = true;
    }
    changed_.notify_all();
}

void JobEnd::Wait() {
    std::unique_lock lock(mutex_);
    // The job's own waits are bounded, so this ends.
    changed_.wait(lock, [this] { return ended_; });
}

void ConsoleObserver::Print(std::FILE* stream, const std::string& line) {
    if (progress_) progress_->Clear();
    std::fprintf(stream, "%s\n", Printable(line).c_str());
    std::fflush(stream);
    if (progress_) progress_->Redraw();
}

void ConsoleObserver::Show(const std::string& text) { Print(out_, text); }

void ConsoleObserver::Started() {
    if (progress_) progress_->SetVisible(true);
}

void ConsoleObserver::StageReached(Status stage) {
    if (progress_) progress_->SetStage(stage);
    Print(out_, StatusText(stage));
}

void ConsoleObserver::ProgressStarted(int maximum) {
    if (progress_) progress_->Start(maximum);
}

void ConsoleObserver::ProgressStepped() {
    if (progress_) progress_->Step(1);
}

void ConsoleObserver::Diagnostic(const std::string& text) { Print(stderr, "zantor-cli: " + text); }

void ConsoleObserver::Ended(const JobResult& result) {
    result_ = result;
    if (progress_) progress_->SetStage(result.status);
    Print(out_, result.Text());
    if (result.Written() && result.afterSequenceFailed)
        Print(stderr, "zantor-cli: the flash is written, but the --after sequence did not run to its end: the board "
                      "may not be running the new program");
    if (progress_) progress_->SetVisible(false);
}

}  // namespace zantor
