#include "TForm1.h"

#include "DeviceTable.h"
#include "GuiSynchronizer.h"
#include "JobStart.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDatabase>
#include <QLabel>
#include <QLineEdit>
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

TForm1::TForm1(FormOptions options, QWidget* parent)
    : QWidget(parent),
      Load(new QPushButton(this)),
      Quit(new QPushButton(this)),
      LoadDialog(new QFileDialog(this)),
      ProgressBar1(new QProgressBar(this)),
      Label1(new QLabel(this)),
      Edit1(new QLineEdit(this)),
      Select(new QComboBox(this)),
      options_(std::move(options)),
      sync_(std::make_shared<GuiSynchronizer>()),
      labelControl_(Label1),
      progressControl_(ProgressBar1),
      buttonControl_(Load),
      diagnosticsControl_(Label1) {
    if (options_.folder.empty()) options_.folder = ExecutableFolder();
    if (!options_.runDialog) options_.runDialog = RunModally;
    if (!options_.reportError) {
        options_.reportError = [this](const QString& text) {
            QMessageBox::critical(isVisible() ? this : nullptr, windowTitle(), text);
        };
    }
    CreateControls();
    // A settings error skips the rest of the creation (the command-line job),
    // but the window opens all the same.
    try {
        FormCreate();
    } catch (const std::exception& error) {
        ReportError(QString::fromLocal8Bit(error.what()));
    }
}

TForm1::~TForm1() { DetachJobs(); }

void TForm1::CreateControls() {
    setWindowTitle(QStringLiteral("Zantor v2.1"));
    setFont(WindowFont());
    resize(kClientWidth, kClientHeight);
    move(kFirstPosition);

    Label1->move(5, 4);
    Label1->adjustSize();

    ProgressBar1->setGeometry(8, 24, 345, 12);
    ProgressBar1->setRange(0, 100);
    ProgressBar1->setValue(0);
    ProgressBar1->setTextVisible(false);
    ProgressBar1->setFocusPolicy(Qt::NoFocus);
    ProgressBar1->hide();

    Load->setGeometry(216, 51, 63, 20);
    Load->setText(QStringLiteral("Write(&W)"));
    connect(Load, &QPushButton::clicked, this, [this] { LoadClick(); });

    Quit->setGeometry(288, 51, 65, 20);
    Quit->setText(QStringLiteral("Quit(&Q)"));
    connect(Quit, &QPushButton::clicked, this, [this] { QuitClick(); });

    Edit1->setGeometry(152, 51, 54, 20);
    Edit1->setText(QString::fromLatin1(kDefaultPort));

    Select->setGeometry(10, 51, 135, 20);
    Select->setEditable(true);
    // Enter must not add what was typed to the list.
    Select->setInsertPolicy(QComboBox::NoInsert);
    Select->setEditText(QString::fromLatin1(kUnsetDevice));

    LoadDialog->setNameFilter(QStringLiteral("S Record File (*.mot)"));
    LoadDialog->setDefaultSuffix(QStringLiteral("bin"));
    LoadDialog->setFileMode(QFileDialog::AnyFile);
    LoadDialog->setAcceptMode(QFileDialog::AcceptOpen);

    setTabOrder(Load, Quit);
    setTabOrder(Quit, Edit1);
    setTabOrder(Edit1, Select);
    Load->setFocus();
}

void TForm1::FormCreate() {
    IniFileName = SettingsPath(options_.folder);
    DefaultProcessor = kDefaultDevice;
    DefaultPort = kDefaultPort;
    setAcceptDrops(true);

    // Appending to an empty list would replace the typed text with the first
    // item; the text stays what it was.
    const QString text = Select->currentText();
    for (const char* device : kDeviceMenu) Select->addItem(QString::fromLatin1(device));
    Select->setCurrentIndex(-1);
    Select->setEditText(text);

    LoadSettings();

    for (qsizetype i = 1; i < options_.arguments.size(); ++i) {
        if (!options_.arguments.at(i).isEmpty()) {
            StartWrite(options_.arguments.at(i));
            break;
        }
    }
}

void TForm1::LoadSettings() {
    CreateDefaultSettings(IniFileName, {DefaultPort, DefaultProcessor});
    PortAndDevice values{ToStd(Edit1->text()), ToStd(Select->currentText())};
    const SettingsFound found = zantor::LoadSettings(IniFileName, values);
    if (found.port) Edit1->setText(FromStd(values.port));
    if (found.device) Select->setEditText(FromStd(values.device));
}

void TForm1::SaveSettings() {
    zantor::SaveSettings(IniFileName, {ToStd(Edit1->text()), ToStd(Select->currentText())});
}

void TForm1::FormCloseQuery(bool& CanClose) {
    setAcceptDrops(false);
    // A user must always be able to quit, so a failed save is shown and the
    // close goes on.
    try {
        SaveSettings();
    } catch (const std::exception& error) {
        ReportError(QString::fromLocal8Bit(error.what()));
    }
    CanClose = true;
}

void TForm1::QuitClick() { close(); }

void TForm1::LoadClick() {
    if (!lastChoice_.isEmpty()) {
        const QFileInfo info(lastChoice_);
        LoadDialog->setDirectory(info.absolutePath());
        LoadDialog->selectFile(info.fileName());
    }
    if (!options_.runDialog(*LoadDialog)) return;
    const QStringList chosen = LoadDialog->selectedFiles();
    if (chosen.isEmpty()) return;
    lastChoice_ = chosen.first();
    StartWrite(chosen.first());
}

void TForm1::WMDropFiles(const QList<QUrl>& urls) {
    for (const QUrl& url : urls) {
        if (url.isLocalFile()) {
            StartWrite(url.toLocalFile());
            return;
        }
    }
}

void TForm1::StartWrite(const QString& fileName) {
    // A second job would share the port and the controls with the first one
    // (a drop is the only way in while the Write button is hidden).
    if (jobRunning_->load()) return;
    const JobControls controls{sync_, &labelControl_, &progressControl_, &buttonControl_, &diagnosticsControl_};
    LaunchOptions launch;
    launch.readTimeout = options_.readTimeout;
    launch.onFinished = [running = jobRunning_] { running->store(false); };
    diagnosticsControl_.Clear();
    jobRunning_->store(true);
    try {
        if (zantor::StartWrite(QFile::encodeName(fileName).toStdString(), ToStd(Select->currentText()),
                               ToStd(Edit1->text()), options_.folder, controls, launch))
            return;
    } catch (const std::exception& error) {
        ReportError(QString::fromLocal8Bit(error.what()));
    }
    jobRunning_->store(false);
}

void TForm1::DetachJobs() { sync_->Shutdown(); }

void TForm1::ReportError(const QString& text) { options_.reportError(text); }

void TForm1::closeEvent(QCloseEvent* event) {
    bool canClose = true;
    FormCloseQuery(canClose);
    if (canClose) {
        event->accept();
    } else {
        event->ignore();
    }
}

void TForm1::dragEnterEvent(QDragEnterEvent* event) {
    if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void TForm1::dropEvent(QDropEvent* event) {
    if (!acceptDrops()) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    WMDropFiles(event->mimeData()->urls());
}

}  // namespace zantor
