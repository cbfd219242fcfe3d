// The port name box: free text as always, offering this machine's serial
// ports as the user types or opens it, listed afresh each time.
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

protected:
    void focusInEvent(QFocusEvent* event) override;

private:
    Lister lister_;
};

}  // namespace zantor
