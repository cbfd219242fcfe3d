#include "ConsoleFrontEnd.h"

namespace zantor {

bool MainThreadQueue::Run(const std::function<void()>& step) {
    if (std::this_thread::get_id() == owner_) {
        step();
        return true;
    }
    Item item{&step};
    std::unique_lock lock(mutex_);
    if (shutdown_) return false;
    queue_.push_back(&item);
    changed_.notify_all();
    changed_.wait(lock, [&] { return item.done; });
    return item.ran;
}

void MainThreadQueue::Pump() {
    std::unique_lock lock(mutex_);
    for (;;) {
        if (!queue_.empty()) {
            Item* item = queue_.front();
            queue_.pop_front();
            lock.unlock();
            (*item->step)();
            lock.lock();
            item->ran = true;
            item->done = true;
            changed_.notify_all();
            continue;
        }
        if (finished_) return;
        changed_.wait(lock, [&] { return finished_ || !queue_.empty(); });
    }
}

void MainThreadQueue::Finish() {
    std::lock_guard lock(mutex_);
    finished_ = true;
    changed_.notify_all();
}

void MainThreadQueue::Shutdown() {
    std::lock_guard lock(mutex_);
    shutdown_ = true;
    for (Item* item : queue_) item->done = true;
    queue_.clear();
    changed_.notify_all();
}

void ConsoleStatus::SetText(const std::string& text) {
    text_ = text;
    if (progress_) progress_->SetStage(text);
    if (progress_) progress_->Clear();
    std::fprintf(out_, "%s\n", text.c_str());
    std::fflush(out_);
    if (progress_) progress_->Redraw();
}

void ConsoleProgress::SetVisible(bool visible) {
    if (line_) line_->SetVisible(visible);
}
void ConsoleProgress::SetMaximum(int maximum) {
    if (line_) line_->Start(maximum);
}
void ConsoleProgress::SetPosition(int position) {
    if (line_) line_->SetPosition(position);
}
void ConsoleProgress::StepBy(int step) {
    if (line_) line_->Step(step);
}

void ConsoleDiagnostics::Diagnostic(const std::string& text) {
    if (progress_) progress_->Clear();
    std::fprintf(stderr, "zantor-cli: %s\n", text.c_str());
    if (progress_) progress_->Redraw();
}

}  // namespace zantor
