// What a write job may touch of its front end: three controls, reached only
// inside steps that the front end runs in its own thread.
#pragma once

#include <functional>
#include <memory>
#include <string>

namespace zantor {

class StatusLabel {
public:
    virtual ~StatusLabel() = default;
    virtual std::string Text() const = 0;
    virtual void SetText(const std::string& text) = 0;
};

class ProgressBar {
public:
    virtual ~ProgressBar() = default;
    virtual void SetVisible(bool visible) = 0;
    virtual void SetMaximum(int maximum) = 0;  // the minimum stays 0
    virtual void SetPosition(int position) = 0;
    virtual void StepBy(int step) = 0;
};

class WriteButton {
public:
    virtual ~WriteButton() = default;
    virtual void SetVisible(bool visible) = 0;
};

// Runs a step in the front end's thread and returns once it has run. Returns
// false, without running it, when the front end has gone away (the window was
// closed mid-job); the job then ends without touching the controls again.
// Must be callable from any thread and outlive every job that holds it.
class Synchronizer {
public:
    virtual ~Synchronizer() = default;
    virtual bool Run(const std::function<void()>& step) = 0;
};

// Optional sink for details that help a user but are not status texts (the
// line number of a rejected S-record line, say). Called inside a step.
class DiagnosticSink {
public:
    virtual ~DiagnosticSink() = default;
    virtual void Diagnostic(const std::string& text) = 0;
};

struct JobControls {
    std::shared_ptr<Synchronizer> sync;
    // Dereferenced only inside sync->Run, so they may die with the front end.
    StatusLabel* label = nullptr;
    ProgressBar* progress = nullptr;
    WriteButton* button = nullptr;
    DiagnosticSink* diagnostics = nullptr;
};

}  // namespace zantor
