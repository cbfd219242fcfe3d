// A job's events as a window shows them: one status line with the job's
// details behind it, a progress bar and the Write button. The rules live
// here; each window's subclass puts them on its own controls. Runs in the
// window's thread only.
#pragma once

#include "JobEvents.h"

#include <chrono>
#include <string>

namespace zantor {

class JobDisplay : public JobObserver {
public:
    // `barMaximum`: the range the window's bar starts with.
    explicit JobDisplay(int barMaximum) : maximum_(barMaximum) {}

    // A text of the window's own: the device name as a job starts, or that
    // its boot program file is missing. Clears the last job's details.
    void ShowText(const std::string& text);

    void Started() override;
    void StageReached(Status stage) override;
    void ProgressStarted(int maximum) override;
    void ProgressStepped() override;
    // On standard error, and among the details, so that a user who started
    // the window from a menu can still read why a job failed.
    void Diagnostic(const std::string& text) override;
    void Ended(const JobResult& result) override;

    // Shows a step that was left to the repaint asked for with
    // RequestRepaint; the window calls it once that delay has passed.
    void RepaintDue();

protected:
    // Texts are UTF-8.
    virtual void SetStatus(const std::string& text) = 0;
    // The diagnostics of the job so far, one a line; empty: none.
    virtual void SetDetails(const std::string& text) = 0;
    // 0..maximum, where maximum is at least 1: some bars animate an empty range.
    virtual void SetBarRange(int maximum) = 0;
    virtual void SetBarPosition(int position) = 0;
    virtual void SetBarVisible(bool visible) = 0;
    virtual void SetWriteVisible(bool visible) = 0;
    // Calls RepaintDue after `delay`, in the window's thread, unless the
    // window is gone by then.
    virtual void RequestRepaint(std::chrono::milliseconds delay) = 0;

private:
    void ShowPosition();

    int maximum_;
    int position_ = 0;
    bool repaintPending_ = false;
    std::string details_;
};

}  // namespace zantor
