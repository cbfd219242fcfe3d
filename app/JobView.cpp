#include "JobView.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

namespace zantor {

JobView::JobView(QLabel* status, QProgressBar* bar, QPushButton* write, QList<QWidget*> inputs)
    : JobDisplay(bar->maximum()), status_(status), bar_(bar), write_(write), inputs_(std::move(inputs)) {}

void JobView::SetInputsEnabled(bool enabled) {
    for (QWidget* input : inputs_) input->setEnabled(enabled);
}

void JobView::ShowText(const QString& text) { JobDisplay::ShowText(text.toLocal8Bit().toStdString()); }

void JobView::SetStatus(const std::string& text) {
    status_->setText(QString::fromLocal8Bit(text));
    // A status line that grows to the right with its text.
    status_->adjustSize();
}

void JobView::SetDetails(const std::string& text) { status_->setToolTip(QString::fromLocal8Bit(text)); }

void JobView::SetBarRange(int maximum) { bar_->setRange(0, maximum); }

void JobView::SetBarPosition(int position) { bar_->setValue(position); }

void JobView::SetBarVisible(bool visible) { bar_->setVisible(visible); }

void JobView::SetWriteVisible(bool visible) {
    write_->setVisible(visible);
    // What was typed during a job would be saved as if it had been used.
    SetInputsEnabled(visible);
}

void JobView::RequestRepaint(std::chrono::milliseconds delay) {
    // The bar as context: no repaint once the widgets are gone.
    QTimer::singleShot(delay, bar_, [this] { RepaintDue(); });
}

}  // namespace zantor
