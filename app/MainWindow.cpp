#include "MainWindow.h"

#include "DeviceTable.h"
#include "Platform.h"
#include "PortBox.h"
#include "SettingsFile.h"

#include <QAction>
#include <QCloseEvent>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDatabase>
#include <QIcon>
#include <QLabel>
#include <QMessageBox>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QUrl>

#include <exception>

namespace zantor {

namespace {

// The window was laid out for 369 by 114 pixels outside; that leaves this
// client area inside a 4-pixel frame and a 23-pixel title bar.
constexpr int kClientWidth = 361;
constexpr int kClientHeight = 87;
constexpr QPoint kFirstPosition{186, 91};
constexpr int kFontPixels = 12;

std::string ToStd(const QString& text) { return text.toLocal8Bit().toStdString(); }
QString FromStd(const std::string& text) { return QString::fromLocal8Bit(text); }

// The layout was drawn in a proportional Japanese Gothic face; the nearest
// one present keeps the captions inside their buttons.
QFont WindowFont() {
    QFont font;
    const QStringList families = QFontDatabase::families();
    for (const char* family : {"MS PGothic", "IPAPGothic"}) {
        if (families.contains(QString::fromLatin1(family))) {
            font = QFont(QString::fromLatin1(family));
            break;
        }
    }
    font.setPixelSize(kFontPixels);
    return font;
}

bool RunModally(QFileDialog& dialog) { return dialog.exec() == QDialog::Accepted; }

}  // namespace

MainWindow::MainWindow(WindowOptions options, QWidget* parent)
    : QWidget(parent),
      options_(std::move(options)),
      writeButton_(new QPushButton(this)),
      quitButton_(new QPushButton(this)),
      openDialog_(new QFileDialog(this)),
      progressBar_(new QProgressBar(this)),
      statusLabel_(new QLabel(this)),
      portEdit_(new PortBox(options_.listPorts, this)),
      deviceBox_(new QComboBox(this)),
      verifyAction_(new QAction(QStringLiteral("Verify after writing"), this)),
      view_(statusLabel_, progressBar_, writeButton_),
      job_(frontEnd_, view_, options_.readTimeout) {
    if (options_.folder.empty()) options_.folder = ExecutableFolder();
    if (!options_.runDialog) options_.runDialog = RunModally;
    if (!options_.reportError) {
        options_.reportError = [this](const QString& text) {
            QMessageBox::critical(isVisible() ? this : nullptr, windowTitle(), text);
        };
    }
    CreateControls();
    setAcceptDrops(true);
    // A settings error skips the rest of the start (the command-line job),
    // but the window opens all the same.
    try {
        LoadSettings();
    } catch (const std::exception& error) {
        ReportError(QString::fromLocal8Bit(error.what()));
        return;
    }
    for (qsizetype i = 1; i < options_.arguments.size(); ++i) {
        if (!options_.arguments.at(i).isEmpty()) {
            StartWrite(options_.arguments.at(i));
            break;
        }
    }
}

MainWindow::~MainWindow() = default;

void MainWindow::CreateControls() {
    setWindowTitle(QStringLiteral("Zantor v2.1"));
    setWindowIcon(QIcon(QStringLiteral(":/icons/zantor.svg")));
    setFont(WindowFont());
    resize(kClientWidth, kClientHeight);
    move(kFirstPosition);

    // Object names let tests and accessibility tools find each control.
    statusLabel_->setObjectName(QStringLiteral("statusLabel"));
    statusLabel_->move(5, 4);
    statusLabel_->adjustSize();

    progressBar_->setObjectName(QStringLiteral("progressBar"));
    progressBar_->setGeometry(8, 24, 345, 12);
    progressBar_->setRange(0, 100);
    progressBar_->setValue(0);
    progressBar_->setTextVisible(false);
    progressBar_->setFocusPolicy(Qt::NoFocus);
    progressBar_->hide();

    writeButton_->setObjectName(QStringLiteral("writeButton"));
    writeButton_->setGeometry(216, 51, 63, 20);
    writeButton_->setText(QStringLiteral("Write(&W)"));
    connect(writeButton_, &QPushButton::clicked, this, [this] { WriteClicked(); });

    quitButton_->setObjectName(QStringLiteral("quitButton"));
    quitButton_->setGeometry(288, 51, 65, 20);
    quitButton_->setText(QStringLiteral("Quit(&Q)"));
    connect(quitButton_, &QPushButton::clicked, this, &QWidget::close);

    portEdit_->setObjectName(QStringLiteral("portEdit"));
    portEdit_->setGeometry(152, 51, 54, 20);
    portEdit_->Refresh();
    portEdit_->setEditText(QString::fromLatin1(kDefaultPort));

    deviceBox_->setObjectName(QStringLiteral("deviceBox"));
    deviceBox_->setGeometry(10, 51, 135, 20);
    deviceBox_->setEditable(true);
    // Enter must not add what was typed to the list.
    deviceBox_->setInsertPolicy(QComboBox::NoInsert);
    for (const DeviceRow& row : WritableDevices()) deviceBox_->addItem(QString::fromLatin1(row.name));
    deviceBox_->setCurrentIndex(-1);
    deviceBox_->setEditText(QString::fromLatin1(kUnsetDevice));

    // Off the one-row window: the choice waits in the status line's context menu.
    verifyAction_->setObjectName(QStringLiteral("verifyAction"));
    verifyAction_->setCheckable(true);
    statusLabel_->setContextMenuPolicy(Qt::ActionsContextMenu);
    statusLabel_->addAction(verifyAction_);

    openDialog_->setObjectName(QStringLiteral("openDialog"));
    openDialog_->setNameFilter(QStringLiteral("S Record File (*.mot)"));
    openDialog_->setDefaultSuffix(QStringLiteral("bin"));
    openDialog_->setFileMode(QFileDialog::AnyFile);
    openDialog_->setAcceptMode(QFileDialog::AcceptOpen);

    setTabOrder(writeButton_, quitButton_);
    setTabOrder(quitButton_, portEdit_);
    setTabOrder(portEdit_, deviceBox_);
    writeButton_->setFocus();
}

void MainWindow::LoadSettings() {
    settingsPath_ = SettingsPathFor(options_.folder);
    const PortAndDevice values = PrepareWindowSettings(settingsPath_);
    portEdit_->setEditText(FromStd(values.port));
    deviceBox_->setEditText(FromStd(values.device));
    verifyAction_->setChecked(values.verify);
}

void MainWindow::SaveSettings() {
    try {
        zantor::SaveSettings(settingsPath_, {ToStd(portEdit_->currentText()), ToStd(deviceBox_->currentText()),
                                             verifyAction_->isChecked()});
    } catch (const std::exception& error) {
        ReportError(QString::fromLocal8Bit(error.what()));
    }
}

void MainWindow::WriteClicked() {
    if (!lastChoice_.isEmpty()) {
        const QFileInfo info(lastChoice_);
        openDialog_->setDirectory(info.absolutePath());
        openDialog_->selectFile(info.fileName());
    }
    if (!options_.runDialog(*openDialog_)) return;
    const QStringList chosen = openDialog_->selectedFiles();
    if (chosen.isEmpty()) return;
    lastChoice_ = chosen.first();
    StartWrite(chosen.first());
}

bool MainWindow::JobRunning() const { return job_.Running(); }

void MainWindow::StartWrite(const QString& fileName) {
    try {
        job_.Start(QFile::encodeName(fileName).toStdString(), ToStd(deviceBox_->currentText()),
                   ToStd(portEdit_->currentText()), options_.folder,
                   verifyAction_->isChecked() ? VerifyMode::Sum : VerifyMode::None);
    } catch (const std::exception& error) {
        ReportError(QString::fromLocal8Bit(error.what()));
    }
}

void MainWindow::ReportError(const QString& text) { options_.reportError(text); }

void MainWindow::closeEvent(QCloseEvent* event) {
    setAcceptDrops(false);
    // A user must always be able to quit, so a failed save is shown and the
    // close goes on.
    SaveSettings();
    event->accept();
}

void MainWindow::dragEnterEvent(QDragEnterEvent* event) {
    if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void MainWindow::dropEvent(QDropEvent* event) {
    if (!acceptDrops()) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    // The first local file of a drop is written.
    for (const QUrl& url : event->mimeData()->urls()) {
        if (url.isLocalFile()) {
            StartWrite(url.toLocalFile());
            return;
        }
    }
}

}  // namespace zantor
