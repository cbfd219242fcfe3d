// The main window: device, port, one status line, a progress bar, and the
// three ways of naming the S-record file to write.
#pragma once

#include "SettingsFile.h"
#include "TComport.h"
#include "WidgetControls.h"

#include <QString>
#include <QStringList>
#include <QWidget>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>

class QComboBox;
class QFileDialog;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QUrl;

namespace zantor {

class GuiSynchronizer;

// What the window takes from its surroundings; the defaults are the real ones.
struct FormOptions {
    // Where the boot program files and the settings file lie, ending with '/'.
    // Empty means the executable's own folder.
    std::string folder;
    std::chrono::milliseconds readTimeout = TComport::kReadTimeout;
    // The command line with Qt's own options already taken out.
    QStringList arguments;
    // Shows an error to the user; a modal message box unless replaced.
    std::function<void(const QString&)> reportError;
    // Runs the open-file dialog modally; true when the user confirmed a file.
    std::function<bool(QFileDialog&)> runDialog;
};

class TForm1 : public QWidget {
    Q_OBJECT

public:
    explicit TForm1(FormOptions options = {}, QWidget* parent = nullptr);
    ~TForm1() override;

    QPushButton* Load;
    QPushButton* Quit;
    QFileDialog* LoadDialog;
    QProgressBar* ProgressBar1;
    QLabel* Label1;
    QLineEdit* Edit1;
    QComboBox* Select;
    std::string IniFileName;
    std::string DefaultPort;
    std::string DefaultProcessor;

    void FormCloseQuery(bool& CanClose);
    void QuitClick();
    void LoadClick();
    void FormCreate();
    void WMDropFiles(const QList<QUrl>& urls);
    void StartWrite(const QString& fileName);
    void LoadSettings();
    void SaveSettings();

    // Ends the jobs' access to the widgets; afterwards no job step runs.
    void DetachJobs();

protected:
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void CreateControls();
    void ReportError(const QString& text);

    FormOptions options_;
    std::shared_ptr<GuiSynchronizer> sync_;
    LabelControl labelControl_;
    ProgressControl progressControl_;
    ButtonControl buttonControl_;
    DiagnosticsControl diagnosticsControl_;
    // True from a job's start until it has closed its port: one job at a time.
    std::shared_ptr<std::atomic<bool>> jobRunning_ = std::make_shared<std::atomic<bool>>(false);
    // The dialog opens on the file confirmed the time before.
    QString lastChoice_;
};

}  // namespace zantor
