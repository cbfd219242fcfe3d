// A job's events on the window's widgets: the status line (its tooltip
// holds the details), the bar and the Write button. Runs in the window's
// thread only.
#pragma once

#include "JobDisplay.h"

#include <QString>

class QLabel;
class QProgressBar;
class QPushButton;

namespace zantor {

class JobView final : public JobDisplay {
public:
    JobView(QLabel* status, QProgressBar* bar, QPushButton* write);

    using JobDisplay::ShowText;
    void ShowText(const QString& text);

private:
    void SetStatus(const std::string& text) override;
    void SetDetails(const std::string& text) override;
    void SetBarRange(int maximum) override;
    void SetBarPosition(int position) override;
    void SetBarVisible(bool visible) override;
    void SetWriteVisible(bool visible) override;
    void RequestRepaint(std::chrono::milliseconds delay) override;

    QLabel* status_;
    QProgressBar* bar_;
    QPushButton* write_;
};

}  // namespace zantor
