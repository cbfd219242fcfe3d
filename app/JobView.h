// A job's events on the window's widgets: the status line (its tooltip
// holds the details), the bar, the Write button, and the inputs that take no
// edits while a job runs. Runs in the window's thread only.
#pragma once

#include "JobDisplay.h"

#include <QList>
#include <QString>

class QLabel;
class QProgressBar;
class QPushButton;
class QWidget;

namespace zantor {

class JobView final : public JobDisplay {
public:
    JobView(QLabel* status, QProgressBar* bar, QPushButton* write, QList<QWidget*> inputs = {});

    // The inputs are shut while the Write button is away, and opened with it.
    void SetInputsEnabled(bool enabled);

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
    QList<QWidget*> inputs_;
};

}  // namespace zantor
