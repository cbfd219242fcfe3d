// The port name box: free text as always, offering this machine's serial
// ports as the user types or opens it, listed afresh each time. Its tooltip
// holds the whole name, which a by-id path can make longer than the box.
#pragma once

#include "PortList.h"

#include <QComboBox>

#include <functional>
#include <vector>

namespace zantor {

class PortBox : public QComboBox {
    Q_OBJECT

public:
    using Lister = std::function<std::vector<PortInfo>()>;

    explicit PortBox(Lister lister, QWidget* parent = nullptr);

    // Lists the ports again; the text in the box stays as typed.
    void Refresh();

    void showPopup() override;

    // The width that shows `text` whole in the field, in the box's font.
    int WidthFor(const QString& text) const;

protected:
    void focusInEvent(QFocusEvent* event) override;

private:
    void UpdateToolTip();

    Lister lister_;
    // Why the ports could not be listed, the last time; empty when they were.
    QString listError_;
};

}  // namespace zantor
