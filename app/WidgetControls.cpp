/*
 * Passes a job's status text, progress, button visibility and diagnostics on to Qt widgets,
 * converting between local 8-bit strings and QString and keeping progress values inside the bar's
 * range.
 */
#include "WidgetControls.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

#include <algorithm>
#include <cstdio>

namespace zantor {

std::string LabelControl::Text() const { return label_->text().toLocal8Bit().toStdString(); }

void LabelControl::SetText(const std::string& text) {
    label_->setText(QString::fromLocal8Bit(text));
    label_->adjustSize();
}

ProgressControl::ProgressControl(QProgressBar* bar) : bar_(bar), maximum_(bar->maximum()) {}

void ProgressControl::SetVisible(bool visible) { bar_->setVisible(visible); }

void ProgressControl::SetMaximum(int maximum) {
    maximum_ = std::max(maximum, 0);
    bar_->setRange(0, std::max(maximum_, 1));
}

// After SetMaximum(0) any position clamps to 0 while the bar's range is 0..1, so it stays empty.
void ProgressControl::SetPosition(int position) { bar_->setValue(std::clamp(position, 0, maximum_)); }

void ProgressControl::StepBy(int step) {
    // The sum is capped in long long before the cast, so a huge step cannot overflow int.
    const long long next = static_cast<long long>(Position()) + step;
    SetPosition(static_cast<int>(std::min<long long>(next, maximum_)));
}

// A reset QProgressBar holds minimum - 1, here -1, which counts as 0.
int ProgressControl::Position() const { return std::max(bar_->value(), 0); }

void DiagnosticsControl::Diagnostic(const std::string& text) {
    std::fprintf(stderr, "zantor: %s\n", text.c_str());
    const QString line = QString::fromLocal8Bit(text);
    const QString shown = label_->toolTip();
    label_->setToolTip(shown.isEmpty() ? line : shown + QLatin1Char('\n') + line);
}

void DiagnosticsControl::Clear() { label_->setToolTip(QString()); }

void ButtonControl::SetVisible(bool visible) { button_->setVisible(visible); }

}  // namespace zantor
