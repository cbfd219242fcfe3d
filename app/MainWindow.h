// The main window: device, port, one status line, a progress bar, and the
// three ways of naming the S-record file to write (the Write button's dialog,
// a drop, the command line).
#pragma once

#include "JobView.h"
#include "PortList.h"
#include "QtFrontEndThread.h"
#include "SerialPort.h"
#include "WindowJob.h"

#include <QRect>
#include <QStringList>
#include <QWidget>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

class QAction;
class QComboBox;
class QFileDialog;
class QLabel;
class QProgressBar;
class QPushButton;
class QToolButton;

namespace zantor {

class PortBox;

// What the window takes from its surroundings; the defaults are the real ones.
struct WindowOptions {
    // Where the boot program files lie, and the settings file unless that
    // folder is not writable, ending with '/'. Empty: the executable's folder.
    std::string folder;
    std::chrono::milliseconds readTimeout = SerialPort::kReadTimeout;
    // The command line with Qt's own options already taken out.
    QStringList arguments;
    // Shows an error to the user; a modal message box unless replaced.
    std::function<void(const QString&)> reportError;
    // Runs the open-file dialog modally; true when the user confirmed a file.
    std::function<bool(QFileDialog&)> runDialog;
    // The serial ports the port box offers, asked each time it opens.
    std::function<std::vector<PortInfo>()> listPorts = ListSerialPorts;
    // The part of the screen the window opens in; empty: the screen's own.
    std::function<QRect()> screenArea;
};

class MainWindow : public QWidget {
    Q_OBJECT

public:
    explicit MainWindow(WindowOptions options = {}, QWidget* parent = nullptr);
    // Ends a running job at once (its port is closed) before the widgets go.
    ~MainWindow() override;

    // Writes `fileName` with the device and port shown, as the dialog, a
    // drop and the command line do; ignored while a job runs.
    void StartWrite(const QString& fileName);
    bool JobRunning() const;
    // "Verify after writing", in the status line's context menu.
    QAction* VerifyAction() const { return verifyAction_; }
    // The DTR/RTS reset choices (ResetChoices(), the first none), below it.
    const std::vector<QAction*>& ResetActions() const { return resetActions_; }
    // "Report file...": checked while a report file is named.
    QAction* ReportAction() const { return reportAction_; }
    // Stores port and device; a failure is reported to the user.
    void SaveSettings();

protected:
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void CreateControls();
    // Places the controls for the font, in one row when the screen is wide
    // enough, else the buttons below the boxes, and sizes the window to them.
    void PlaceControls();
    // Moves the window, from where it is, just far enough to be whole on the screen.
    void KeepOnScreen();
    QRect ScreenArea() const;
    void LoadSettings();
    std::size_t ResetChoiceChecked() const;
    // The options button's text and tooltip, from the choices as they stand.
    void ShowOptions();
    void ReportToggled(bool on);
    void WriteClicked();
    void ReportError(const QString& text);

    WindowOptions options_;
    QPushButton* writeButton_;
    QPushButton* quitButton_;
    // The status line's context menu in sight, at the end of the row.
    QToolButton* optionsButton_;
    QFileDialog* openDialog_;
    QProgressBar* progressBar_;
    QLabel* statusLabel_;
    PortBox* portEdit_;
    QComboBox* deviceBox_;
    QAction* verifyAction_;
    std::vector<QAction*> resetActions_;
    QAction* reportAction_;
    std::string settingsPath_;
    std::string reportPath_;  // from the settings file; empty: no report
    // The dialog opens on the file confirmed the time before.
    QString lastChoice_;
    JobView view_;
    QtFrontEndThread frontEnd_;
    // Last: destroyed first, while the view and the thread it posts to live.
    WindowJob job_;
};

}  // namespace zantor
