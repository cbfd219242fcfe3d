// A job's events on the window's widgets: the status line, the bar and the
// Write button. Runs in the window's thread only.
#pragma once

#include "JobEvents.h"

#include <QString>

class QLabel;
class QProgressBar;
class QPushButton;

namespace zantor {

class JobView final : public JobObserver {
public:
    JobView(QLabel* status, QProgressBar* bar, QPushButton* write);

    // A text of the window's own: the device name as a job starts, or that
    // its boot program file is missing. Clears the last job's details.
    void ShowText(const QString& text);

    void Started() override;
    void StageReached(Status stage) override;
    void ProgressStarted(int maximum) override;
    void ProgressStepped() override;
    // On standard error, and as the status line's tooltip, so that a user
    // who started the window from a menu can still read why a job failed.
    void Diagnostic(const std::string& text) override;
    void Ended(const JobResult& result) override;

private:
    void SetStatus(const QString& text);
    // Shows position_ on the bar. A bar repaints at once when its value
    // changes, so steps are shown just after the job has been let go.
    void ShowPositionSoon();
    void ShowPosition();

    QLabel* status_;
    QProgressBar* bar_;
    QPushButton* write_;
    // Qt shows a busy animation for an empty range; a job with nothing to
    // write shows an empty bar instead, so the range shown is at least 0..1.
    int maximum_ = 0;
    int position_ = 0;
    bool showPending_ = false;
};

}  // namespace zantor
