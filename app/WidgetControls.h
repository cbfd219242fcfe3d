// The window's widgets as a job sees them. Used only inside steps that run
// in the window's thread.
#pragma once

#include "JobControls.h"

class QLabel;
class QProgressBar;
class QPushButton;

namespace zantor {

// Keeps the label sized to its text, as a status line that grows to the right.
class LabelControl : public StatusLabel {
public:
    explicit LabelControl(QLabel* label) : label_(label) {}
    std::string Text() const override;
    void SetText(const std::string& text) override;

private:
    QLabel* label_;
};

class ProgressControl : public ProgressBar {
public:
    explicit ProgressControl(QProgressBar* bar);
    void SetVisible(bool visible) override;
    void SetMaximum(int maximum) override;
    void SetPosition(int position) override;
    // Stops at the maximum rather than wrapping or being ignored.
    void StepBy(int step) override;

    int Maximum() const { return maximum_; }
    int Position() const;

private:
    QProgressBar* bar_;
    // Qt shows a busy animation for an empty range; a job with nothing to
    // write shows an empty bar instead, so the range shown is at least 0..1.
    int maximum_ = 0;
};

// Details behind a status text (why a port did not open, which line of the
// file was refused): on standard error, and as the status line's tooltip so
// that a user who started the window from a menu can still read them.
class DiagnosticsControl : public DiagnosticSink {
public:
    explicit DiagnosticsControl(QLabel* label) : label_(label) {}
    void Diagnostic(const std::string& text) override;
    void Clear();

private:
    QLabel* label_;
};

class ButtonControl : public WriteButton {
public:
    explicit ButtonControl(QPushButton* button) : button_(button) {}
    void SetVisible(bool visible) override;

private:
    QPushButton* button_;
};

}  // namespace zantor
