// The command line's front end: the job's steps run on the main thread, the
// status line becomes lines on standard output, the bar a line on stderr.
#pragma once

#include "JobControls.h"
#include "ProgressLine.h"

#include <condition_variable>
#include <cstdio>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace zantor {

// Queues steps from worker threads for the thread that calls Pump().
class MainThreadQueue final : public Synchronizer {
public:
    MainThreadQueue() : owner_(std::this_thread::get_id()) {}
    bool Run(const std::function<void()>& step) override;

    // Runs queued steps until Finish() has been called and the queue is
    // empty; the job's own waits are bounded, so this ends.
    void Pump();
    void Finish();
    // From now on Run() refuses, and waiting callers are released.
    void Shutdown();

private:
    struct Item {
        const std::function<void()>* step;
        bool done = false;
        bool ran = false;
    };
    std::thread::id owner_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Item*> queue_;
    bool finished_ = false;
    bool shutdown_ = false;
};

class ConsoleStatus final : public StatusLabel {
public:
    explicit ConsoleStatus(std::FILE* out, ProgressLine* progress) : out_(out), progress_(progress) {}
    std::string Text() const override { return text_; }
    void SetText(const std::string& text) override;

private:
    std::FILE* out_;
    ProgressLine* progress_;
    std::string text_;
};

class ConsoleProgress final : public ProgressBar {
public:
    explicit ConsoleProgress(ProgressLine* line) : line_(line) {}
    void SetVisible(bool visible) override;
    void SetMaximum(int maximum) override;
    void SetPosition(int position) override;
    void StepBy(int step) override;

private:
    ProgressLine* line_;  // null: no progress output
};

class ConsoleButton final : public WriteButton {
public:
    void SetVisible(bool) override {}
};

class ConsoleDiagnostics final : public DiagnosticSink {
public:
    explicit ConsoleDiagnostics(ProgressLine* progress) : progress_(progress) {}
    void Diagnostic(const std::string& text) override;

private:
    ProgressLine* progress_;
};

}  // namespace zantor
