#include "PortBox.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QFocusEvent>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QStyle>
#include <QStyleOptionComboBox>

#include <exception>

namespace zantor {

PortBox::PortBox(Lister lister, QWidget* parent) : QComboBox(parent), lister_(std::move(lister)) {
    setEditable(true);
    // Enter must not add what was typed to the list.
    setInsertPolicy(QComboBox::NoInsert);
    // "USB0" finds "/dev/ttyUSB0": people type the end of a port's name.
    completer()->setFilterMode(Qt::MatchContains);
    completer()->setCompletionMode(QCompleter::PopupCompletion);
    connect(this, &QComboBox::editTextChanged, this, [this] { UpdateToolTip(); });
}

int PortBox::WidthFor(const QString& text) const {
    QStyleOptionComboBox option;
    initStyleOption(&option);
    // The field's own margins and the cursor beside the last letter.
    constexpr int kFieldMargins = 2 * 2 + 2;
    const QSize content(fontMetrics().horizontalAdvance(text) + kFieldMargins, fontMetrics().height());
    return style()->sizeFromContents(QStyle::CT_ComboBox, &option, content, this).width();
}

void PortBox::UpdateToolTip() {
    QString tip = currentText();
    if (!listError_.isEmpty()) tip += (tip.isEmpty() ? "" : "\n") + listError_;
    setToolTip(tip);
}

void PortBox::Refresh() {
    if (!lister_) return;
    std::vector<PortInfo> ports;
    try {
        ports = lister_();
        listError_.clear();
    } catch (const std::exception& error) {
        // The box stays usable as free text; the reason is there to see.
        listError_ = tr("cannot list the serial ports: %1").arg(QString::fromLocal8Bit(error.what()));
    }
    UpdateToolTip();
    QStringList paths, lines;
    for (const PortInfo& port : ports) {
        paths << QString::fromLocal8Bit(port.path);
        lines << QString::fromLocal8Bit(FormatPortLine(port));
    }
    QStringList shown, shownLines;
    for (int i = 0; i < count(); ++i) {
        shown << itemText(i);
        shownLines << itemData(i, Qt::ToolTipRole).toString();
    }
    if (paths == shown && lines == shownLines) return;

    // Changing the items would replace the typed text with the first one.
    const QString text = currentText();
    const int cursor = lineEdit()->cursorPosition();
    {
        const QSignalBlocker blocker(this);
        clear();
        for (qsizetype i = 0; i < paths.size(); ++i) {
            addItem(paths.at(i));
            setItemData(static_cast<int>(i), lines.at(i), Qt::ToolTipRole);
        }
        setCurrentIndex(-1);
    }
    setEditText(text);
    lineEdit()->setCursorPosition(cursor);
}

void PortBox::showPopup() {
    Refresh();
    // A by-id path is longer than the box: the list shows whole paths.
    view()->setMinimumWidth(view()->sizeHintForColumn(0) + 2 * view()->frameWidth());
    QComboBox::showPopup();
}

void PortBox::focusInEvent(QFocusEvent* event) {
    // An adapter plugged in since the last look is offered while typing.
    Refresh();
    QComboBox::focusInEvent(event);
}

}  // namespace zantor
