#include "JobView.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <cstdio>

namespace zantor {

JobView::JobView(QLabel* status, QProgressBar* bar, QPushButton* write)
    : status_(status), bar_(bar), write_(write), maximum_(bar->maximum()) {}

void JobView::SetStatus(const QString& text) {
    status_->setText(text);
    // A status line that grows to the right with its text.
    status_->adjustSize();
}

void JobView::ShowText(const QString& text) {
    status_->setToolTip(QString());
    SetStatus(text);
}

void JobView::Started() {
    bar_->setVisible(true);
    write_->setVisible(false);
}

void JobView::StageReached(Status stage) { SetStatus(QString::fromLatin1(StatusText(stage))); }

void JobView::ProgressStarted(int maximum) {
    maximum_ = std::max(maximum, 0);
    position_ = 0;
    bar_->setVisible(true);
    bar_->setRange(0, std::max(maximum_, 1));
    ShowPosition();
}

void JobView::ProgressStepped() {
    // Stops at the maximum rather than wrapping or being ignored.
    position_ = std::min(position_ + 1, maximum_);
    ShowPositionSoon();
}

void JobView::ShowPositionSoon() {
    if (showPending_) return;
    showPending_ = true;
    // Twenty repaints a second look as smooth as one a page, at less cost.
    constexpr int kRefreshMs = 50;
    QTimer::singleShot(kRefreshMs, bar_, [this] {
        if (showPending_) ShowPosition();
    });
}

void JobView::ShowPosition() {
    showPending_ = false;
    bar_->setValue(position_);
}

void JobView::Diagnostic(const std::string& text) {
    std::fprintf(stderr, "zantor: %s\n", text.c_str());
    const QString line = QString::fromLocal8Bit(text);
    const QString shown = status_->toolTip();
    status_->setToolTip(shown.isEmpty() ? line : shown + QLatin1Char('\n') + line);
}

void JobView::Ended(const JobResult& result) {
    if (showPending_) ShowPosition();
    SetStatus(QString::fromLatin1(result.Text()));
    bar_->setVisible(false);
    write_->setVisible(true);
}

}  // namespace zantor
