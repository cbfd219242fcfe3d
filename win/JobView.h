// A job's events on the window's controls: the status line (its tooltip
// holds the details), the bar, the Write button and the inputs. Runs in the
// window's thread only.
#pragma once

#include "JobDisplay.h"

#include <windows.h>

#include <string>

namespace zantor {

struct JobControls {
    HWND window;   // the parent, which receives the repaint timer
    HWND status;
    HWND tooltip;  // the status line's
    HWND bar;
    HWND write;
    // The inputs, which take no edits while a job runs.
    HWND port;
    HWND device;
};

class JobView final : public JobDisplay {
public:
    // The window's WM_TIMER of this id calls RepaintDue.
    static constexpr UINT_PTR kRepaintTimer = 1;
    // The bar's range at the start.
    static constexpr int kBarMaximum = 100;

    explicit JobView(const JobControls& controls);

    // The inputs are shut while the Write button is away, and opened with it.
    void SetInputsEnabled(bool enabled);

private:
    void SetStatus(const std::string& text) override;
    void SetDetails(const std::string& text) override;
    void SetBarRange(int maximum) override;
    void SetBarPosition(int position) override;
    void SetBarVisible(bool visible) override;
    void SetWriteVisible(bool visible) override;
    void RequestRepaint(std::chrono::milliseconds delay) override;

    JobControls controls_;
};

}  // namespace zantor
