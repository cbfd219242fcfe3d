#include "JobDisplay.h"

#include <algorithm>
#include <cstdio>

namespace zantor {

namespace {

// Twenty repaints a second look as smooth as one a page, at less cost: a bar
// repaints at once when its value changes, so steps are shown just after the
// job has been let go.
constexpr std::chrono::milliseconds kRepaintDelay{50};

}  // namespace

void JobDisplay::ShowText(const std::string& text) {
    details_.clear();
    SetDetails(details_);
    SetStatus(text);
}

void JobDisplay::Started() {
    SetBarVisible(true);
    SetWriteVisible(false);
}

void JobDisplay::StageReached(Status stage) { SetStatus(StatusText(stage)); }

void JobDisplay::ProgressStarted(int maximum) {
    maximum_ = std::max(maximum, 0);
    position_ = 0;
    SetBarVisible(true);
    SetBarRange(std::max(maximum_, 1));
    ShowPosition();
}

void JobDisplay::ProgressStepped() {
    // Stops at the maximum rather than wrapping or being ignored.
    position_ = std::min(position_ + 1, maximum_);
    if (repaintPending_) return;
    repaintPending_ = true;
    RequestRepaint(kRepaintDelay);
}

void JobDisplay::RepaintDue() {
    if (repaintPending_) ShowPosition();
}

void JobDisplay::ShowPosition() {
    repaintPending_ = false;
    SetBarPosition(position_);
}

void JobDisplay::Diagnostic(const std::string& text) {
    std::fprintf(stderr, "zantor: %s\n", text.c_str());
    details_ += details_.empty() ? text : "\n" + text;
    SetDetails(details_);
}

void JobDisplay::Ended(const JobResult& result) {
    if (repaintPending_) ShowPosition();
    SetStatus(result.Text());
    SetBarVisible(false);
    SetWriteVisible(true);
}

}  // namespace zantor
