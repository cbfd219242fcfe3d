#include "MainWindow.h"

#include "AutoDevice.h"
#include "DeviceTable.h"
#include "Platform.h"
#include "PortBox.h"
#include "ResetChoice.h"
#include "SettingsFile.h"

#include <QAction>
#include <QActionGroup>
#include <QCloseEvent>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFontInfo>
#include <QGuiApplication>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDatabase>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>
#include <QMenu>
#include <QScreen>
#include <QUrl>

#include <algorithm>
#include <cmath>
#include <exception>

namespace zantor {

namespace {

// The window was laid out at a 12-pixel font for 369 by 114 pixels outside:
// a 361 by 87 client area inside a 4-pixel frame and a 23-pixel title bar.
// It opens there when the screen has room for it.
constexpr int kFontPixels = 12;
constexpr QPoint kFirstPosition{186, 91};
constexpr QSize kFrameExtra{8, 27};
// The port box shows this whole, as a USB adapter is named on Linux.
constexpr char kWidestPort[] = "/dev/ttyUSB0";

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
      optionsButton_(new QToolButton(this)),
      openDialog_(new QFileDialog(this)),
      progressBar_(new QProgressBar(this)),
      statusLabel_(new QLabel(this)),
      portEdit_(new PortBox(options_.listPorts, this)),
      deviceBox_(new QComboBox(this)),
      verifyAction_(new QAction(QStringLiteral("Verify after writing"), this)),
      reportAction_(new QAction(QStringLiteral("Report file..."), this)),
      view_(statusLabel_, progressBar_, writeButton_, {portEdit_, deviceBox_}),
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

    // Object names let tests and accessibility tools find each control.
    statusLabel_->setObjectName(QStringLiteral("statusLabel"));

    progressBar_->setObjectName(QStringLiteral("progressBar"));
    progressBar_->setRange(0, 100);
    progressBar_->setValue(0);
    progressBar_->setTextVisible(false);
    progressBar_->setFocusPolicy(Qt::NoFocus);
    progressBar_->hide();

    writeButton_->setObjectName(QStringLiteral("writeButton"));
    writeButton_->setText(QStringLiteral("Write(&W)"));
    connect(writeButton_, &QPushButton::clicked, this, [this] { WriteClicked(); });

    quitButton_->setObjectName(QStringLiteral("quitButton"));
    quitButton_->setText(QStringLiteral("Quit(&Q)"));
    connect(quitButton_, &QPushButton::clicked, this, &QWidget::close);

    portEdit_->setObjectName(QStringLiteral("portEdit"));
    portEdit_->Refresh();
    portEdit_->setEditText(QString::fromLatin1(kDefaultPort));

    deviceBox_->setObjectName(QStringLiteral("deviceBox"));
    deviceBox_->setEditable(true);
    // Enter must not add what was typed to the list.
    deviceBox_->setInsertPolicy(QComboBox::NoInsert);
    for (const DeviceRow& row : WritableDevices()) deviceBox_->addItem(QString::fromLatin1(row.name));
    // Any other chip of the inquiry/selection boot mode: the user edits in its clock.
    deviceBox_->addItem(QString::fromLatin1(kAutoNameEntry));
    deviceBox_->setCurrentIndex(-1);
    deviceBox_->setEditText(QString::fromLatin1(kUnsetDevice));

    // Off the one-row window: the choice waits in the status line's context menu.
    verifyAction_->setObjectName(QStringLiteral("verifyAction"));
    verifyAction_->setCheckable(true);
    statusLabel_->setContextMenuPolicy(Qt::ActionsContextMenu);
    statusLabel_->addAction(verifyAction_);
    auto* separator = new QAction(this);
    separator->setSeparator(true);
    statusLabel_->addAction(separator);
    auto* resetGroup = new QActionGroup(this);
    for (const ResetChoice& choice : ResetChoices()) {
        QAction* action = resetGroup->addAction(QString::fromLatin1(choice.label));
        action->setObjectName(QStringLiteral("resetAction%1").arg(resetActions_.size()));
        action->setCheckable(true);
        statusLabel_->addAction(action);
        resetActions_.push_back(action);
    }
    resetActions_.front()->setChecked(true);
    auto* reportSeparator = new QAction(this);
    reportSeparator->setSeparator(true);
    statusLabel_->addAction(reportSeparator);
    reportAction_->setObjectName(QStringLiteral("reportAction"));
    reportAction_->setCheckable(true);
    statusLabel_->addAction(reportAction_);
    connect(reportAction_, &QAction::triggered, this, [this](bool on) { ReportToggled(on); });

    // The same menu behind a button, for a user who never right-clicks.
    auto* optionsMenu = new QMenu(optionsButton_);
    optionsMenu->addActions(statusLabel_->actions());
    optionsButton_->setObjectName(QStringLiteral("optionsButton"));
    optionsButton_->setMenu(optionsMenu);
    optionsButton_->setPopupMode(QToolButton::InstantPopup);
    for (QAction* action : statusLabel_->actions()) connect(action, &QAction::toggled, this, [this] { ShowOptions(); });
    ShowOptions();

    openDialog_->setObjectName(QStringLiteral("openDialog"));
    // The format comes from the content: these only help to find the files.
    openDialog_->setNameFilters({QStringLiteral("Program files (*.mot *.s19 *.s28 *.s37 *.srec *.hex *.ihex *.elf *.abs *.out)"),
                                 QStringLiteral("S Record File (*.mot)"), QStringLiteral("Intel HEX (*.hex *.ihex)"),
                                 QStringLiteral("ELF executable (*.elf *.abs *.out)"), QStringLiteral("All files (*)")});
    openDialog_->setDefaultSuffix(QStringLiteral("bin"));
    openDialog_->setFileMode(QFileDialog::AnyFile);
    openDialog_->setAcceptMode(QFileDialog::AcceptOpen);

    // As the controls read, left to right.
    setTabOrder(deviceBox_, portEdit_);
    setTabOrder(portEdit_, writeButton_);
    setTabOrder(writeButton_, quitButton_);
    setTabOrder(quitButton_, optionsButton_);
    writeButton_->setFocus();

    PlaceControls();
    move(kFirstPosition);
    KeepOnScreen();
}

QRect MainWindow::ScreenArea() const {
    if (options_.screenArea) return options_.screenArea();
    const QScreen* screen = QGuiApplication::screenAt(kFirstPosition);
    if (!screen) screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect();
}

void MainWindow::PlaceControls() {
    // The design's pixels at 12-pixel type, grown with a larger font.
    const double scale = std::max(1.0, QFontInfo(font()).pixelSize() / double(kFontPixels));
    const auto at = [scale](int pixels) { return static_cast<int>(std::lround(pixels * scale)); };
    const int rowHeight = at(20);
    const int portWidth = std::max(at(54), portEdit_->WidthFor(QString::fromLatin1(kWidestPort)));

    QRect device(at(10), at(51), at(135), rowHeight);
    QRect port(device.right() + 1 + at(7), device.top(), portWidth, rowHeight);
    QRect write(port.right() + 1 + at(10), device.top(), at(63), rowHeight);
    QRect quit(write.right() + 1 + at(9), device.top(), at(65), rowHeight);
    int width = quit.right() + 1 + at(8);
    // A narrow screen (a large scale on a small one) takes the buttons
    // below the boxes, right-aligned with the port box.
    const QRect area = ScreenArea();
    if (!area.isEmpty() && width + kFrameExtra.width() > area.width()) {
        quit.moveTopRight(QPoint(port.right(), port.bottom() + 1 + at(7)));
        write.moveTopRight(QPoint(quit.left() - 1 - at(9), quit.top()));
        if (write.left() < device.left()) {
            write.moveLeft(device.left());
            quit.moveLeft(write.right() + 1 + at(9));
        }
        width = std::max(port.right(), quit.right()) + 1 + at(8);
    }
    deviceBox_->setGeometry(device);
    portEdit_->setGeometry(port);
    writeButton_->setGeometry(write);
    quitButton_->setGeometry(quit);
    // At the right end of the status line, above the bar: the row of boxes
    // and buttons keeps the width the window opens with on a small screen.
    // Wide enough for the text with its check mark, so that a choice moves
    // nothing, and for the menu's arrow beside the mark with room between.
    const int optionsWidth =
        std::max(at(66), optionsButton_->fontMetrics().horizontalAdvance(QStringLiteral("Options \u2713")) + at(24));
    optionsButton_->setGeometry(width - at(8) - optionsWidth, at(3), optionsWidth, at(18));
    // A long status text goes behind the button, never over it.
    optionsButton_->raise();
    statusLabel_->move(at(5), at(4));
    statusLabel_->adjustSize();
    progressBar_->setGeometry(at(8), at(24), width - at(16), at(12));
    resize(width, quit.bottom() + 1 + at(16));
}

void MainWindow::KeepOnScreen() {
    const QRect area = ScreenArea();
    if (area.isEmpty()) return;
    // Before it is shown the frame is not known: the design's is assumed.
    const QSize outside = size() + kFrameExtra;
    const auto into = [](int at, int length, int start, int room) {
        return std::max(start, std::min(at, start + room - length));
    };
    move(into(x(), outside.width(), area.x(), area.width()), into(y(), outside.height(), area.y(), area.height()));
}

void MainWindow::changeEvent(QEvent* event) {
    if (event->type() == QEvent::FontChange) PlaceControls();
    QWidget::changeEvent(event);
}

void MainWindow::LoadSettings() {
    settingsPath_ = SettingsPathFor(options_.folder);
    const PortAndDevice values = PrepareWindowSettings(settingsPath_);
    portEdit_->setEditText(FromStd(values.port));
    // A name longer than the box is read from its start: its scheme and host
    // say more than the last digits of a port number.
    portEdit_->lineEdit()->setCursorPosition(0);
    deviceBox_->setEditText(FromStd(values.device));
    verifyAction_->setChecked(values.verify);
    resetActions_[ResetChoiceIndex(values.reset)]->setChecked(true);
    reportPath_ = values.report;
    reportAction_->setChecked(!reportPath_.empty());
    ShowOptions();
}

std::size_t MainWindow::ResetChoiceChecked() const {
    const auto checked = std::find_if(resetActions_.begin(), resetActions_.end(),
                                      [](const QAction* action) { return action->isChecked(); });
    return checked == resetActions_.end() ? 0 : static_cast<std::size_t>(checked - resetActions_.begin());
}

void MainWindow::ShowOptions() {
    // A check mark says that something is chosen; the tooltip says what.
    const std::size_t reset = ResetChoiceChecked();
    const bool any = verifyAction_->isChecked() || reset != 0 || !reportPath_.empty();
    optionsButton_->setText(any ? QStringLiteral("Options \u2713") : QStringLiteral("Options"));
    QStringList lines{QStringLiteral("Choices for every write (also in the status line's context menu):"),
                      QStringLiteral("Verify after writing: %1").arg(verifyAction_->isChecked() ? "on" : "off"),
                      QStringLiteral("DTR/RTS: %1").arg(resetActions_[reset]->text()),
                      QStringLiteral("Report file: %1")
                          .arg(reportPath_.empty() ? QStringLiteral("none") : QString::fromStdString(reportPath_))};
    optionsButton_->setToolTip(lines.join(QLatin1Char('\n')));
}

void MainWindow::ReportToggled(bool on) {
    if (on) {
        QFileDialog dialog(this, QStringLiteral("Report file"));
        dialog.setObjectName(QStringLiteral("reportDialog"));
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setNameFilters({QStringLiteral("JSON Lines (*.jsonl)"), QStringLiteral("All files (*)")});
        dialog.setDefaultSuffix(QStringLiteral("jsonl"));
        // Appended to, never replaced: an existing file is the usual choice.
        dialog.setOption(QFileDialog::DontConfirmOverwrite);
        const bool chosen = options_.runDialog(dialog) && !dialog.selectedFiles().isEmpty();
        if (chosen) reportPath_ = QFile::encodeName(dialog.selectedFiles().first()).toStdString();
    } else {
        reportPath_.clear();
    }
    reportAction_->setChecked(!reportPath_.empty());
    ShowOptions();
}

void MainWindow::SaveSettings() {
    try {
        zantor::SaveSettings(settingsPath_, {ToStd(portEdit_->currentText()), ToStd(deviceBox_->currentText()),
                                             verifyAction_->isChecked(), ResetChoices()[ResetChoiceChecked()].key,
                                             reportPath_});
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
        if (job_.Running()) return;
        job_.Start(QFile::encodeName(fileName).toStdString(), ToStd(deviceBox_->currentText()),
                   ToStd(portEdit_->currentText()), options_.folder,
                   verifyAction_->isChecked() ? VerifyMode::Sum : VerifyMode::None,
                   ResetChoiceSequences(ResetChoiceChecked()), reportPath_);
        // From now on, not only once the job's start has reached the window.
        if (job_.Running()) view_.SetInputsEnabled(false);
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
