// The real window in-process: start, settings, the three ways of naming a
// file, jobs against a pseudo-terminal or the simulated chip, and the close.
#include "StatusText.h"
#include "IntelHexLine.h"
#include "PtyPair.h"
#include "SRecordText.h"
#include "SimulatedChip.h"
#include "MainWindow.h"
#include "PortList.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QCompleter>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QFileDialog>
#include <QFontDatabase>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QAction>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>
#include <QMenu>
#include <QTemporaryDir>
#include <QtTest>

#include <chrono>
#include <memory>

using namespace zantor;
using namespace std::chrono_literals;

namespace {

const QByteArray kDefaultSettings = "[Port]\r\ncom1\r\n[Processor]\r\nH8/3052F\r\n";
const QString kNotFound = QString::fromLatin1(StatusText(Status::BootProgramMissing));
constexpr int kJobEndMs = 15000;

// Counts how often a widget was hidden and shown.
class VisibilityLog : public QObject {
public:
    explicit VisibilityLog(QWidget* widget) { widget->installEventFilter(this); }
    int hides = 0;
    int shows = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Hide) ++hides;
        if (event->type() == QEvent::Show) ++shows;
        return false;
    }
};

}  // namespace

class WindowTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void startsWithDefaultsWithoutSettingsFile();
    void controlsFitTheirFont_data();
    void controlsFitTheirFont();
    void opensWhollyOnScreen_data();
    void opensWhollyOnScreen();
    void tabOrderFollowsTheLayout();
    void settingsFiles_data();
    void settingsFiles();
    void settingsErrorSkipsCommandLineJob();
    void bootProgramMissing_data();
    void bootProgramMissing();
    void portOpensAtDeviceRate_data();
    void portOpensAtDeviceRate();
    void commandLineJobStartsBeforeShown();
    void cancelledDialogChangesNothing();
    void dialogStartsAtLastChoice();
    void dropWritesFirstLocalFile();
    void dropIgnoredWhileJobRuns();
    void diagnosticsReachTheStatusLine();
    void dropIgnoredAfterClose();
    void dropOfThreeFilesWritesFirst();
    void completeJobFromWindow();
    void portBoxOffersThePortsListedWhenOpened();
    void portBoxKeepsANetworkPort();
    void boxesTakeNoEditsWhileAJobRuns();
    void refusedClockFromSettings();
    void closeSavesSettings();
    void failedSaveShowsErrorAndStillCloses();
    void closingMidJobReleasesTheJob();
    void verifyChoiceSurvivesARestart();
    void resetChoiceSurvivesARestartAndReachesTheJob();
    void reportFileFromSettingsRecordsEveryJob();
    void optionsButtonShowsTheChoices();

private:
    std::unique_ptr<MainWindow> MakeForm(const QStringList& arguments = {}, QRect screenArea = {});
    // True when the port box shows `text` whole, none of it scrolled away.
    bool PortShowsWhole(const QString& text) const;
    // The controls of the row(s), in reading order, and that none overlaps
    // another or leaves the window.
    void ExpectControlsApartInside() const;
    QString Path(const QString& name) const { return dir_->filePath(name); }
    void Put(const QString& name, const QByteArray& bytes) const;
    QByteArray Bytes(const QString& name) const;
    // Runs the dialog as if the user chose `path` and pressed Open.
    static bool Choose(QFileDialog& dialog, const QString& path);
    void ClickWriteChoosing(const QString& path);
    void Drop(const QList<QUrl>& urls);
    bool WaitForJobsToEnd();
    QString SimPath() const;
    // The window's controls, found by their object names.
    template <typename T>
    T* Child(const char* name) const {
        T* child = form_->findChild<T*>(QString::fromLatin1(name));
        if (!child) qFatal("no control named %s", name);
        return child;
    }
    QPushButton* Write() const { return Child<QPushButton>("writeButton"); }
    QPushButton* Quit() const { return Child<QPushButton>("quitButton"); }
    QToolButton* Options() const { return Child<QToolButton>("optionsButton"); }
    QLabel* Status() const { return Child<QLabel>("statusLabel"); }
    QComboBox* Port() const { return Child<QComboBox>("portEdit"); }
    QComboBox* Device() const { return Child<QComboBox>("deviceBox"); }
    QProgressBar* Bar() const { return Child<QProgressBar>("progressBar"); }
    QFileDialog* Dialog() const { return Child<QFileDialog>("openDialog"); }

    std::unique_ptr<QTemporaryDir> dir_;
    std::unique_ptr<MainWindow> form_;
    QStringList errors_;
    std::function<bool(QFileDialog&)> runDialog_;
    // What the port box is told this machine has; a throw when empty.
    std::vector<PortInfo> ports_;
    QString portListError_;
};

void WindowTest::init() {
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
    errors_.clear();
    runDialog_ = nullptr;
    ports_.clear();
    portListError_.clear();
}

void WindowTest::cleanup() {
    // Without the window a job's next step fails and the job ends.
    form_.reset();
    QVERIFY(WaitForJobsToEnd());
}

std::unique_ptr<MainWindow> WindowTest::MakeForm(const QStringList& arguments, QRect screenArea) {
    WindowOptions options;
    if (!screenArea.isEmpty()) options.screenArea = [screenArea] { return screenArea; };
    options.folder = QFile::encodeName(dir_->path() + '/').toStdString();
    options.readTimeout = 300ms;
    options.arguments = arguments;
    options.reportError = [this](const QString& text) { errors_ << text; };
    options.runDialog = [this](QFileDialog& dialog) { return runDialog_ && runDialog_(dialog); };
    options.listPorts = [this] {
        if (!portListError_.isEmpty()) throw PortListError(portListError_.toStdString());
        return ports_;
    };
    return std::make_unique<MainWindow>(options);
}

bool WindowTest::PortShowsWhole(const QString& text) const {
    // The box places its field when it is shown.
    form_->show();
    if (!QTest::qWaitForWindowExposed(form_.get())) return false;
    QLineEdit* field = Port()->lineEdit();
    const auto cursor = [field] { return field->inputMethodQuery(Qt::ImCursorRectangle).toRect(); };
    field->setText(text);
    field->setCursorPosition(0);
    const int start = cursor().center().x();
    // Past the field's width the line scrolls to keep the cursor in view.
    field->setCursorPosition(int(text.size()));
    const int end = cursor().center().x();
    const int advance = field->fontMetrics().horizontalAdvance(text);
    return std::abs(end - start - advance) <= 1 && cursor().right() < field->width() + 2;
}

void WindowTest::ExpectControlsApartInside() const {
    const QList<QWidget*> controls{Options(), Device(), Port(), Write(), Quit()};
    const QRect client = form_->rect();
    for (qsizetype i = 0; i < controls.size(); ++i) {
        const QRect place = controls[i]->geometry();
        QVERIFY2(client.contains(place), qPrintable(controls[i]->objectName()));
        for (qsizetype j = i + 1; j < controls.size(); ++j) {
            const QRect later = controls[j]->geometry();
            QVERIFY2(!place.intersects(later), qPrintable(controls[j]->objectName()));
            // Reading order: on the same row to the right, or on a row below.
            QVERIFY2(later.top() > place.bottom() || (later.top() == place.top() && later.left() > place.right()),
                     qPrintable(controls[j]->objectName()));
        }
    }
    QVERIFY(client.contains(Bar()->geometry()));
    QVERIFY(Bar()->geometry().bottom() < Device()->geometry().top());
    QVERIFY(Options()->geometry().bottom() < Bar()->geometry().top());
}

void WindowTest::Put(const QString& name, const QByteArray& bytes) const {
    QFile file(Path(name));
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
}

QByteArray WindowTest::Bytes(const QString& name) const {
    QFile file(Path(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool WindowTest::Choose(QFileDialog& dialog, const QString& path) {
    dialog.selectFile(path);
    // Through the base: the file dialog's own checks on the chosen name run.
    static_cast<QDialog&>(dialog).accept();
    return dialog.result() == QDialog::Accepted;
}

void WindowTest::ClickWriteChoosing(const QString& path) {
    runDialog_ = [path](QFileDialog& dialog) { return Choose(dialog, path); };
    QTest::mouseClick(Write(), Qt::LeftButton);
}

void WindowTest::Drop(const QList<QUrl>& urls) {
    QMimeData mime;
    mime.setUrls(urls);
    QDragEnterEvent enter(QPoint(50, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(form_.get(), &enter);
    QDropEvent drop(QPointF(50, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(form_.get(), &drop);
}

bool WindowTest::WaitForJobsToEnd() {
    QDeadlineTimer deadline(kJobEndMs);
    while (form_ && form_->JobRunning() && !deadline.hasExpired()) QTest::qWait(20);
    return !form_ || !form_->JobRunning();
}

QString WindowTest::SimPath() const {
#ifdef ZANTOR_SIM_PATH
    return QStringLiteral(ZANTOR_SIM_PATH);
#else
    return {};
#endif
}

void WindowTest::startsWithDefaultsWithoutSettingsFile() {
    form_ = MakeForm();
    QVERIFY(errors_.isEmpty());
    QCOMPARE(Bytes("zantor.ini"), kDefaultSettings);
    QCOMPARE(Bytes("zantor.ini").size(), 37);

    QCOMPARE(form_->windowTitle(), QStringLiteral("Zantor v2.1"));
    QVERIFY2(!form_->windowIcon().pixmap(QSize(32, 32)).isNull(), "the SVG icon is drawn");
    QCOMPARE(Port()->currentText(), QStringLiteral("com1"));
    QCOMPARE(Device()->currentText(), QStringLiteral("H8/3052F"));
    QCOMPARE(Status()->text(), QString());
    QVERIFY(Bar()->isHidden());
    QVERIFY(!Write()->isHidden());
    QCOMPARE(Write()->text(), QStringLiteral("Write(&W)"));
    QCOMPARE(Quit()->text(), QStringLiteral("Quit(&Q)"));
    QCOMPARE(Bar()->minimum(), 0);
    QCOMPARE(Bar()->maximum(), 100);
    QCOMPARE(Bar()->focusPolicy(), Qt::NoFocus);
    QVERIFY(form_->acceptDrops());
    QCOMPARE(form_->focusWidget(), Write());

    QVERIFY(Device()->isEditable());
    QCOMPARE(Device()->insertPolicy(), QComboBox::NoInsert);
    QStringList items;
    for (int i = 0; i < Device()->count(); ++i) items << Device()->itemText(i);
    QCOMPARE(items, QStringList({"H8/3069F 20MHz", "H8/3069F 25MHz", "H8/3068F", "SH/7145F", "SH/7045F",
                                 "H8/3052F", "SH/7706A", "auto 20MHz"}));

    QString family = QFont().family();
    for (const QString& candidate : {QStringLiteral("MS PGothic"), QStringLiteral("IPAPGothic")}) {
        if (QFontDatabase::families().contains(candidate)) {
            family = candidate;
            break;
        }
    }
    for (QWidget* widget : std::initializer_list<QWidget*>{form_.get(), Status(), Write(), Quit(),
                                                           Port(), Device()}) {
        QCOMPARE(widget->font().pixelSize(), 12);
        QCOMPARE(widget->font().family(), family);
    }

    const QStringList filters = Dialog()->nameFilters();
    QVERIFY2(filters.size() == 5 && filters.front().contains(QStringLiteral("*.mot")) &&
                 filters.front().contains(QStringLiteral("*.hex")) && filters.front().contains(QStringLiteral("*.elf")),
             qPrintable(filters.join(QStringLiteral("; "))));
    QVERIFY(filters.contains(QStringLiteral("S Record File (*.mot)")));
    QCOMPARE(Dialog()->defaultSuffix(), QStringLiteral("bin"));
    QCOMPARE(Dialog()->fileMode(), QFileDialog::AnyFile);
}

void WindowTest::controlsFitTheirFont_data() {
    QTest::addColumn<int>("pixels");
    QTest::newRow("12 px, as drawn") << 12;
    QTest::newRow("17 px") << 17;
    QTest::newRow("24 px") << 24;
    QTest::newRow("40 px") << 40;
}

void WindowTest::controlsFitTheirFont() {
    QFETCH(int, pixels);
    form_ = MakeForm({}, QRect(0, 0, 4000, 3000));
    QFont font = form_->font();
    font.setPixelSize(pixels);
    form_->setFont(font);
    QVERIFY(PortShowsWhole(QStringLiteral("/dev/ttyUSB0")));
    QVERIFY(PortShowsWhole(QStringLiteral("com1")));
    ExpectControlsApartInside();
    if (pixels == 12) {
        // The design's place for all but the port box and what follows it.
        QCOMPARE(Device()->geometry(), QRect(10, 51, 135, 20));
        QCOMPARE(Port()->geometry().topLeft(), QPoint(152, 51));
        QCOMPARE(Bar()->geometry().topLeft(), QPoint(8, 24));
        QCOMPARE(Status()->pos(), QPoint(5, 4));
        QCOMPARE(form_->height(), 87);
    }
    // The user's own size moves nothing.
    QList<QRect> places;
    for (QWidget* control : std::initializer_list<QWidget*>{Device(), Port(), Write(), Quit(), Bar()})
        places << control->geometry();
    form_->show();
    QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
    for (QSize size : {QSize(1500, 900), QSize(200, 40)}) {
        form_->resize(size);
        QCoreApplication::processEvents();
        QList<QRect> now;
        for (QWidget* control : std::initializer_list<QWidget*>{Device(), Port(), Write(), Quit(), Bar()})
            now << control->geometry();
        QCOMPARE(now, places);
    }
}

void WindowTest::opensWhollyOnScreen_data() {
    QTest::addColumn<QRect>("area");  // the screen's free part, in Qt's pixels
    QTest::addColumn<bool>("keepsPlace");
    QTest::newRow("1024x768") << QRect(0, 0, 1024, 768) << true;
    QTest::newRow("640x480") << QRect(0, 0, 640, 480) << true;
    QTest::newRow("1024x768 at scale 2") << QRect(0, 0, 512, 384) << false;
    QTest::newRow("640x480 at scale 2") << QRect(0, 0, 320, 240) << false;
    QTest::newRow("a second screen to the right") << QRect(1024, 0, 640, 480) << false;
}

void WindowTest::opensWhollyOnScreen() {
    QFETCH(QRect, area);
    QFETCH(bool, keepsPlace);
    form_ = MakeForm({}, area);
    // Outside: a frame of 4 pixels and a title bar of 23, as the design had.
    const QRect outside(form_->pos(), form_->size() + QSize(8, 27));
    QVERIFY2(area.contains(outside), qPrintable(QStringLiteral("%1,%2 %3x%4").arg(outside.x()).arg(outside.y())
                                                     .arg(outside.width()).arg(outside.height())));
    if (keepsPlace) QCOMPARE(form_->pos(), QPoint(186, 91));
    ExpectControlsApartInside();
    QVERIFY(PortShowsWhole(QStringLiteral("/dev/ttyUSB0")));
}

void WindowTest::tabOrderFollowsTheLayout() {
    form_ = MakeForm();
    form_->show();
    QApplication::setActiveWindow(form_.get());
    QVERIFY(QTest::qWaitForWindowActive(form_.get()));
    QCOMPARE(QApplication::focusWidget(), Write());
    const auto focusIsIn = [](QWidget* control) {
        QWidget* focus = QApplication::focusWidget();
        return focus == control || control->isAncestorOf(focus);
    };
    for (QWidget* next : std::initializer_list<QWidget*>{Quit(), Options(), Device(), Port(), Write()}) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QVERIFY2(focusIsIn(next), qPrintable(next->objectName()));
    }
}

void WindowTest::settingsFiles_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("port");
    QTest::addColumn<QString>("device");
    QTest::newRow("0 bytes") << QByteArray() << "com1" << "Select";
    QTest::newRow("headers in other case") << QByteArray("[PORT]\r\ncom3\r\n[processor]\r\nSH/7045F\r\n") << "com1"
                                           << "Select";
    QTest::newRow("port header on last line") << QByteArray("[Processor]\r\nSH/7045F\r\n[Port]") << ""
                                              << "SH/7045F";
    QTest::newRow("device header on last line") << QByteArray("[Port]\r\ncom3\r\n[Processor]\r\n") << "com3" << "";
    QTest::newRow("port value is the device header")
        << QByteArray("[Port]\r\n[Processor]\r\nSH/7706A\r\n") << "[Processor]" << "SH/7706A";
    QTest::newRow("device value is the port header")
        << QByteArray("[Processor]\r\n[Port]\r\n/dev/ttyUSB0\r\n") << "com1" << "[Port]";
    QTest::newRow("port section twice") << QByteArray("[Port]\r\ncom2\r\n[Port]\r\ncom7\r\n") << "com7" << "Select";
    QTest::newRow("line feeds only") << QByteArray("[Port]\ncom3\n[Processor]\nH8/3068F\n") << "com3"
                                     << "H8/3068F";
    QTest::newRow("carriage returns only") << QByteArray("[Port]\rcom3\r[Processor]\rH8/3068F\r") << "com1"
                                           << "Select";
    QTest::newRow("0x1A before the device") << QByteArray("[Port]\r\ncom3\r\n\x1A\r\n[Processor]\r\nH8/3068F\r\n")
                                            << "com3" << "Select";
    QTest::newRow("a blank after the device is no part of it")
        << QByteArray("[Port]\r\ncom3 \r\n[Processor]\r\nH8/3052F \r\n") << "com3 " << "H8/3052F";
    QTest::newRow("device outside the list") << QByteArray("[Port]\r\ncom2\r\n[Processor]\r\nH8/3048F\r\n")
                                             << "com2" << "H8/3048F";
}

void WindowTest::settingsFiles() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, port);
    QFETCH(QString, device);
    Put("zantor.ini", bytes);
    form_ = MakeForm();
    QVERIFY(errors_.isEmpty());
    QCOMPARE(Port()->currentText(), port);
    QCOMPARE(Device()->currentText(), device);
    QCOMPARE(Bytes("zantor.ini"), bytes);
}

void WindowTest::settingsErrorSkipsCommandLineJob() {
    QVERIFY(QDir(dir_->path()).mkdir("zantor.ini"));
    Put("job.mot", S1Record(0, "x") + S9Record());
    form_ = MakeForm({"zantor", Path("job.mot")});
    QCOMPARE(errors_.size(), 1);
    QVERIFY2(errors_.first().contains(Path("zantor.ini")), qPrintable(errors_.first()));
    QVERIFY2(errors_.first().contains(QString::fromLocal8Bit(strerror(EISDIR))), qPrintable(errors_.first()));
    QVERIFY(!form_->JobRunning());
    QCOMPARE(Status()->text(), QString());
    QCOMPARE(Port()->currentText(), QStringLiteral("com1"));
    QCOMPARE(Device()->currentText(), QStringLiteral("Select"));
    form_->show();
    QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
}

void WindowTest::bootProgramMissing_data() {
    QTest::addColumn<QString>("device");
    QTest::addColumn<QString>("bootFile");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("why");  // the status line's tooltip
    const QString clock = QString::fromLatin1(StatusText(Status::ClockRefused));
    QTest::newRow("design text") << "Select" << "" << kNotFound << "unknown device \"Select\"";
    QTest::newRow("empty") << "" << "" << kNotFound << "unknown device \"\"";
    QTest::newRow("H8/3052F, file absent") << "H8/3052F" << "" << kNotFound << "";
    QTest::newRow("H8/3052F, another device's file") << "H8/3052F" << "boot7045.bin" << kNotFound << "";
    QTest::newRow("SH/7145F, file absent") << "SH/7145F" << "boot3052.bin" << kNotFound << "";
    QTest::newRow("small letters") << "h8/3052f" << "boot3052.bin" << kNotFound << "unknown device \"h8/3052f\"";
    QTest::newRow("trailing blank") << "H8/3052F " << "boot3052.bin" << kNotFound
                                    << "unknown device \"H8/3052F \"";
    QTest::newRow("H8/3069F without clock") << "H8/3069F" << "" << kNotFound << "unknown device \"H8/3069F\"";
    QTest::newRow("H8/3069F above its clock") << "H8/3069F 33MHz" << "" << clock
                                              << "\"H8/3069F 33MHz\": the H8/3069F runs at 25 MHz at most";
    QTest::newRow("H8/3069F, a clock no rate fits")
        << "H8/3069F 4.1MHz" << "" << clock
        << "\"H8/3069F 4.1MHz\": at 4.1 MHz the chip comes no closer than 4.7 % to 19200 bit/s (18304 bit/s); "
           "at most 4 % works";
    QTest::newRow("H8/3069F 2MHz")
        << "H8/3069F 2MHz" << "" << clock
        << "\"H8/3069F 2MHz\": at 2 MHz the chip comes no closer than 8.5 % to 19200 bit/s (20833 bit/s); "
           "at most 4 % works";
    QTest::newRow("H8/3069F, no clock after the blank")
        << "H8/3069F " << "" << clock
        << "\"H8/3069F \": not a device name; write the clock in MHz with at most 4 decimals and no blank, as in "
           "\"H8/3069F 16MHz\", \"H8/3069F 24.576MHz\"";
}

void WindowTest::bootProgramMissing() {
    QFETCH(QString, device);
    QFETCH(QString, bootFile);
    QFETCH(QString, status);
    QFETCH(QString, why);
    if (!bootFile.isEmpty()) Put(bootFile, QByteArray(2048, '\x5A'));
    zantor::test::PtyPair line;
    QVERIFY(line.Ok());
    line.SetSpeed(B9600);
    form_ = MakeForm();
    Device()->setEditText(device);
    Port()->setEditText(QString::fromStdString(line.SlavePath()));
    ClickWriteChoosing(Path("job.mot"));
    QCOMPARE(Status()->text(), status);
    QCOMPARE(Status()->toolTip(), why);
    QVERIFY(!form_->JobRunning());
    QCOMPARE(line.Speed(), speed_t(B9600));
    QVERIFY(!Write()->isHidden());
    QVERIFY(Port()->isEnabled() && Device()->isEnabled());
}

void WindowTest::portOpensAtDeviceRate_data() {
    QTest::addColumn<QString>("device");
    QTest::addColumn<QString>("bootFile");
    QTest::addColumn<int>("speed");
    QTest::addColumn<QString>("lastText");
    QTest::newRow("H8/3069F 20MHz") << "H8/3069F 20MHz" << "" << int(B19200) << "Serial port error!";
    QTest::newRow("H8/3069F 25MHz") << "H8/3069F 25MHz" << "" << int(B19200) << "Serial port error!";
    // Typed: a crystal the list does not offer.
    QTest::newRow("H8/3069F 24.576MHz") << "H8/3069F 24.576MHz" << "" << int(B19200) << "Serial port error!";
    QTest::newRow("SH/7706A") << "SH/7706A" << "" << int(B115200) << "Serial port error!";
    QTest::newRow("H8/3052F with its file") << "H8/3052F" << "boot3052.bin" << int(B19200) << "Serial port error!";
    // No write sequence serves it: the port is never opened.
    QTest::newRow("H8/3048F with its file") << "H8/3048F" << "boot3048.bin" << int(B9600) << "Ignore CPU Type!";
}

void WindowTest::portOpensAtDeviceRate() {
    QFETCH(QString, device);
    QFETCH(QString, bootFile);
    QFETCH(int, speed);
    QFETCH(QString, lastText);
    if (!bootFile.isEmpty()) Put(bootFile, QByteArray(2048, '\x5A'));
    zantor::test::PtyPair line;
    QVERIFY(line.Ok());
    line.SetSpeed(B9600);
    form_ = MakeForm();
    form_->show();
    Device()->setEditText(device);
    Port()->setEditText(QString::fromStdString(line.SlavePath()));
    Put("job.mot", S1Record(0, "x") + S9Record());
    ClickWriteChoosing(Path("job.mot"));

    // The job has started but none of its steps has run yet.
    QCOMPARE(Status()->text(), device);
    QVERIFY(form_->JobRunning());
    // The job opens the port once it has read the file; nothing answers there.
    QTRY_COMPARE_WITH_TIMEOUT(line.Speed(), speed_t(speed), 5000);

    QTRY_COMPARE_WITH_TIMEOUT(Status()->text(), lastText, kJobEndMs);
    QCOMPARE(line.Speed(), speed_t(speed));
    QVERIFY(WaitForJobsToEnd());
    QCoreApplication::processEvents();
    QVERIFY(Write()->isVisible());
    QVERIFY(Bar()->isHidden());
}

void WindowTest::commandLineJobStartsBeforeShown() {
    zantor::test::PtyPair line;
    QVERIFY(line.Ok());
    line.SetSpeed(B9600);
    Put("zantor.ini", "[Port]\r\n" + QByteArray::fromStdString(line.SlavePath()) + "\r\n[Processor]\r\nSH/7706A\r\n");
    Put("my job.mot", S1Record(0, "x") + S9Record());
    // An empty argument names no file.
    form_ = MakeForm({"zantor", "", Path("my job.mot"), Path("ignored.mot")});
    QVERIFY(!form_->isVisible());
    QCOMPARE(Status()->text(), QStringLiteral("SH/7706A"));
    QVERIFY(form_->JobRunning());
    form_->show();
    QTRY_COMPARE_WITH_TIMEOUT(line.Speed(), speed_t(B115200), 5000);
    QTRY_COMPARE_WITH_TIMEOUT(Status()->text(), QStringLiteral("Serial port error!"), kJobEndMs);
}

void WindowTest::cancelledDialogChangesNothing() {
    form_ = MakeForm();
    form_->show();
    Port()->setEditText("/dev/ttyUSB3");
    const QByteArray settings = Bytes("zantor.ini");
    int runs = 0;
    runDialog_ = [&runs](QFileDialog& dialog) {
        ++runs;
        dialog.reject();
        return dialog.result() == QDialog::Accepted;
    };
    QTest::mouseClick(Write(), Qt::LeftButton);
    QCOMPARE(runs, 1);
    QCOMPARE(Status()->text(), QString());
    QVERIFY(!form_->JobRunning());
    QCOMPARE(Port()->currentText(), QStringLiteral("/dev/ttyUSB3"));
    QCOMPARE(Device()->currentText(), QStringLiteral("H8/3052F"));
    QVERIFY(Write()->isVisible());
    QCOMPARE(Bytes("zantor.ini"), settings);
    QVERIFY(errors_.isEmpty());
}

void WindowTest::dialogStartsAtLastChoice() {
    zantor::test::PtyPair line;
    QVERIFY(line.Ok());
    QVERIFY(QDir(dir_->path()).mkdir("images"));
    form_ = MakeForm();
    Device()->setEditText("SH/7706A");
    Port()->setEditText(QString::fromStdString(line.SlavePath()));
    // A name typed without extension gets the dialog's default one.
    ClickWriteChoosing(Path("images/firmware"));
    QVERIFY(form_->JobRunning());
    QTRY_COMPARE_WITH_TIMEOUT(Status()->text(), QStringLiteral("File open error!"), kJobEndMs);
    QVERIFY(WaitForJobsToEnd());

    QString directory;
    QStringList selected;
    const auto look = [&](QFileDialog& dialog) {
        directory = dialog.directory().absolutePath();
        selected = dialog.selectedFiles();
        dialog.reject();
        return false;
    };
    runDialog_ = look;
    QTest::mouseClick(Write(), Qt::LeftButton);
    QCOMPARE(directory, Path("images"));
    QCOMPARE(selected, QStringList{Path("images/firmware.bin")});

    // A cancel in between does not move the starting point.
    runDialog_ = [](QFileDialog& dialog) {
        dialog.setDirectory(QDir::rootPath());
        dialog.reject();
        return false;
    };
    QTest::mouseClick(Write(), Qt::LeftButton);
    runDialog_ = look;
    QTest::mouseClick(Write(), Qt::LeftButton);
    QCOMPARE(directory, Path("images"));
    QCOMPARE(selected, QStringList{Path("images/firmware.bin")});
    QVERIFY(!form_->JobRunning());
}

void WindowTest::dropWritesFirstLocalFile() {
    zantor::test::PtyPair line;
    QVERIFY(line.Ok());
    form_ = MakeForm();
    Device()->setEditText("SH/7706A");
    Port()->setEditText(QString::fromStdString(line.SlavePath()));
    Drop({QUrl("https://example.com/remote.mot")});
    QVERIFY(!form_->JobRunning());
    QCOMPARE(Status()->text(), QString());
    // A folder is passed on like a file; the job finds no file in it later.
    Drop({QUrl("https://example.com/remote.mot"), QUrl::fromLocalFile(dir_->path())});
    QVERIFY(form_->JobRunning());
    QCOMPARE(Status()->text(), QStringLiteral("SH/7706A"));
}

void WindowTest::dropIgnoredWhileJobRuns() {
    zantor::test::PtyPair line;
    QVERIFY(line.Ok());
    // Nobody answers on the line: the job waits out its read time-outs.
    Put("first.mot", S1Record(0, "1") + S9Record());
    Put("second.mot", S1Record(0, "2") + S9Record());
    form_ = MakeForm();
    form_->show();
    Device()->setEditText("SH/7706A");
    Port()->setEditText(QString::fromStdString(line.SlavePath()));
    ClickWriteChoosing(Path("first.mot"));
    QTRY_VERIFY_WITH_TIMEOUT(Write()->isHidden(), 5000);
    QVERIFY(form_->JobRunning());
    Drop({QUrl::fromLocalFile(Path("second.mot"))});
    QVERIFY(form_->JobRunning());
    QVERIFY(WaitForJobsToEnd());
    QTRY_VERIFY_WITH_TIMEOUT(Write()->isVisible(), 5000);
    QCOMPARE(Status()->text(), QStringLiteral("Serial port error!"));
    // Once the job has ended, a drop starts the next one.
    Drop({QUrl::fromLocalFile(Path("second.mot"))});
    QVERIFY(form_->JobRunning());
    QCOMPARE(Status()->text(), QStringLiteral("SH/7706A"));
}

void WindowTest::diagnosticsReachTheStatusLine() {
    Put("bad.mot", S1Record(0, "x") + "hello\r\n");
    form_ = MakeForm();
    form_->show();
    Device()->setEditText("SH/7706A");
    Port()->setEditText(Path("no-such-port"));
    ClickWriteChoosing(Path("bad.mot"));
    QTRY_COMPARE_WITH_TIMEOUT(Status()->text(), QStringLiteral("Ignore file format!"), kJobEndMs);
    QVERIFY2(Status()->toolTip().contains(Path("bad.mot") + ":2: line does not begin with"),
             qPrintable(Status()->toolTip()));
    QVERIFY(WaitForJobsToEnd());

    // The next job's reasons replace the last one's.
    Put("good.mot", S1Record(0, "x") + S9Record());
    ClickWriteChoosing(Path("good.mot"));
    QTRY_COMPARE_WITH_TIMEOUT(Status()->text(), QStringLiteral("Serial port error!"), kJobEndMs);
    QVERIFY2(Status()->toolTip().startsWith("cannot open port: " + Path("no-such-port")),
             qPrintable(Status()->toolTip()));
}

void WindowTest::dropIgnoredAfterClose() {
    zantor::test::PtyPair line;
    QVERIFY(line.Ok());
    form_ = MakeForm();
    form_->show();
    Device()->setEditText("SH/7706A");
    Port()->setEditText(QString::fromStdString(line.SlavePath()));
    QVERIFY(form_->close());
    QVERIFY(!form_->acceptDrops());
    Drop({QUrl::fromLocalFile(Path("late.mot"))});
    QVERIFY(!form_->JobRunning());
    QCOMPARE(Status()->text(), QString());
}

void WindowTest::dropOfThreeFilesWritesFirst() {
    if (SimPath().isEmpty()) QSKIP("zantor-sim is not built");
    SimulatedChip chip;
    QVERIFY(chip.Start(SimPath(), "SH/7706A", Path("flash.bin")));
    Put("a.mot", S1Record(0x1000, QByteArray(16, 'A')) + S9Record());
    Put("b.mot", S1Record(0x2000, QByteArray(16, 'B')) + S9Record());
    Put("c.mot", S1Record(0x3000, QByteArray(16, 'C')) + S9Record());
    form_ = MakeForm();
    form_->show();
    Device()->setEditText("SH/7706A");
    Port()->setEditText(chip.SlavePath());
    Drop({QUrl::fromLocalFile(Path("a.mot")), QUrl::fromLocalFile(Path("b.mot")), QUrl::fromLocalFile(Path("c.mot"))});
    QVERIFY(form_->JobRunning());
    QTRY_COMPARE_WITH_TIMEOUT(Status()->text(), QStringLiteral("Write data successed."), 60000);
    QVERIFY(WaitForJobsToEnd());
    QVERIFY2(chip.WaitForImage(10000), chip.Errors().constData());
    const QByteArray flash = Bytes("flash.bin");
    QCOMPARE(flash.size(), 0x80000);
    QCOMPARE(flash.mid(0x1000, 16), QByteArray(16, 'A'));
    QCOMPARE(flash.mid(0x2000, 16), QByteArray(16, '\xFF'));
    QCOMPARE(flash.mid(0x3000, 16), QByteArray(16, '\xFF'));
}

void WindowTest::completeJobFromWindow() {
    if (SimPath().isEmpty()) QSKIP("zantor-sim is not built");
    SimulatedChip chip;
    QVERIFY(chip.Start(SimPath(), "H8/3052F", Path("flash.bin")));
    Put("boot3052.bin", QByteArray(2048, '\x5A'));
    const QByteArray first(16, '\x11'), second(32, '\x22'), last(8, '\x33');
    Put("job.mot", S1Record(0x0000, first) + S1Record(0x0100, second.left(16)) + S1Record(0x0110, second.mid(16)) +
                       S1Record(0x7FF0, last) + S9Record());
    form_ = MakeForm();
    form_->show();
    VisibilityLog button(Write());
    VisibilityLog bar(Bar());
    Device()->setEditText("H8/3052F");
    Port()->setEditText(chip.SlavePath());
    ClickWriteChoosing(Path("job.mot"));
    QCOMPARE(Status()->text(), QStringLiteral("H8/3052F"));

    QTRY_COMPARE_WITH_TIMEOUT(Status()->text(), QStringLiteral("Write data successed."), 60000);
    QVERIFY(WaitForJobsToEnd());
    QVERIFY(Write()->isVisible());
    QVERIFY(Bar()->isHidden());
    QCOMPARE(button.hides, 1);
    QVERIFY(bar.shows >= 1);
    QCOMPARE(Bar()->maximum(), 3);
    QCOMPARE(Bar()->value(), 3);

    QVERIFY2(chip.WaitForImage(10000), chip.Errors().constData());
    const QByteArray flash = Bytes("flash.bin");
    QCOMPARE(flash.size(), 0x80000);
    QCOMPARE(flash.mid(0x0000, 16), first);
    QCOMPARE(flash.mid(0x0100, 32), second);
    QCOMPARE(flash.mid(0x7FF0, 8), last);
    QCOMPARE(flash.mid(0x0200, 16), QByteArray(16, '\xFF'));
}

void WindowTest::portBoxOffersThePortsListedWhenOpened() {
    const auto port = [](const char* path, const char* product, const char* serial) {
        PortInfo info;
        info.path = path;
        info.product = product;
        info.description = product;
        info.serial = serial;
        return info;
    };
    ports_ = {port("/dev/ttyS0", "serial port", ""), port("/dev/ttyUSB0", "FT232R USB UART", "A50285BI")};
    form_ = MakeForm();
    form_->show();
    QApplication::setActiveWindow(form_.get());
    QVERIFY(QTest::qWaitForWindowActive(form_.get()));
    const auto items = [this] {
        QStringList texts;
        for (int i = 0; i < Port()->count(); ++i) texts << Port()->itemText(i);
        return texts;
    };
    QCOMPARE(Port()->currentText(), QStringLiteral("com1"));
    QCOMPARE(Port()->toolTip(), QStringLiteral("com1"));
    QCOMPARE(items(), QStringList({"/dev/ttyS0", "/dev/ttyUSB0"}));
    QCOMPARE(Port()->itemData(1, Qt::ToolTipRole).toString(),
             QString::fromStdString(FormatPortLine(ports_[1])));

    // Typing the end of a name offers the port it names.
    Port()->setFocus();
    Port()->lineEdit()->clear();
    QTest::keyClicks(Port()->lineEdit(), "USB");
    QCOMPARE(Port()->completer()->completionCount(), 1);
    QCOMPARE(Port()->completer()->currentCompletion(), QStringLiteral("/dev/ttyUSB0"));
    QCOMPARE(Port()->currentText(), QStringLiteral("USB"));
    QCOMPARE(Port()->toolTip(), QStringLiteral("USB"));

    // An adapter plugged in while the window is open is there at the next open.
    ports_.push_back(port("/dev/ttyUSB1", "CP2102 USB to UART Bridge Controller", "0001"));
    QCOMPARE(Port()->count(), 2);
    Port()->showPopup();
    QTRY_VERIFY(Port()->view()->isVisible());
    QCOMPARE(items(), QStringList({"/dev/ttyS0", "/dev/ttyUSB0", "/dev/ttyUSB1"}));
    QCOMPARE(Port()->currentText(), QStringLiteral("USB"));
    Port()->hidePopup();
    // Unplugged again, it is gone from the next open.
    ports_.erase(ports_.begin() + 1);
    Port()->showPopup();
    QCOMPARE(items(), QStringList({"/dev/ttyS0", "/dev/ttyUSB1"}));
    Port()->hidePopup();

    // A list that cannot be read leaves the box as free text and says why.
    portListError_ = QStringLiteral("cannot read /sys/class/tty: No such file or directory");
    Port()->showPopup();
    Port()->hidePopup();
    QVERIFY2(Port()->toolTip().contains(portListError_), qPrintable(Port()->toolTip()));
    QVERIFY2(Port()->toolTip().startsWith("USB\n"), qPrintable(Port()->toolTip()));
    QCOMPARE(Port()->count(), 0);
    QCOMPARE(Port()->currentText(), QStringLiteral("USB"));
    portListError_.clear();

    // A port picked from the list is the port name, saved at the close.
    Port()->showPopup();
    Port()->setCurrentIndex(1);
    Port()->hidePopup();
    QCOMPARE(Port()->currentText(), QStringLiteral("/dev/ttyUSB1"));
    QCOMPARE(Port()->toolTip(), QStringLiteral("/dev/ttyUSB1"));

    // A by-id name, longer than the box: whole in the tooltip and the list.
    const QString byId = QStringLiteral("/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0");
    ports_.push_back(port(qPrintable(byId), "FT232R USB UART", "A50285BI"));
    Port()->showPopup();
    QTRY_VERIFY(Port()->view()->isVisible());
    const QRect shown = Port()->view()->visualRect(Port()->model()->index(2, 0));
    const int needed = shown.left() + Port()->view()->fontMetrics().horizontalAdvance(byId);
    QVERIFY2(Port()->view()->viewport()->width() >= needed, qPrintable(QString::number(needed)));
    Port()->setCurrentIndex(2);
    Port()->hidePopup();
    QCOMPARE(Port()->toolTip(), byId);
    Port()->setEditText(QStringLiteral("/dev/ttyUSB1"));
    QTest::mouseClick(Quit(), Qt::LeftButton);
    QCOMPARE(Bytes("zantor.ini"), QByteArray("[Port]\r\n/dev/ttyUSB1\r\n[Processor]\r\nH8/3052F\r\n"));
}

// Typed beside a list of local ports that match parts of it ("/"), looked
// at again as the list opens, and saved at the close as typed.
void WindowTest::portBoxKeepsANetworkPort() {
    PortInfo local;
    local.path = "/dev/ttyS0";
    ports_ = {local};
    form_ = MakeForm();
    form_->show();
    QApplication::setActiveWindow(form_.get());
    QVERIFY(QTest::qWaitForWindowActive(form_.get()));
    const QString name = QStringLiteral("rfc2217://[fd00::17]:3001");
    Port()->setFocus();
    Port()->lineEdit()->clear();
    QTest::keyClicks(Port()->lineEdit(), name);
    QTest::keyClick(Port()->lineEdit(), Qt::Key_Return);
    Port()->showPopup();
    Port()->hidePopup();
    QCOMPARE(Port()->currentText(), name);
    QCOMPARE(Port()->toolTip(), name);
    QTest::mouseClick(Quit(), Qt::LeftButton);
    QCOMPARE(Bytes("zantor.ini"), "[Port]\r\n" + name.toLatin1() + "\r\n[Processor]\r\nH8/3052F\r\n");

    // Longer than the box: shown from its start, the scheme and the host,
    // not from the last digits of its port number.
    form_ = MakeForm();
    form_->show();
    QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
    QCOMPARE(Port()->currentText(), name);
    QCOMPARE(Port()->lineEdit()->cursorPosition(), 0);
}

void WindowTest::boxesTakeNoEditsWhileAJobRuns() {
    zantor::test::PtyPair line;
    QVERIFY(line.Ok());
    Put("job.mot", S1Record(0, "x") + S9Record());
    form_ = MakeForm();
    form_->show();
    QApplication::setActiveWindow(form_.get());
    QVERIFY(QTest::qWaitForWindowActive(form_.get()));
    const QString port = QString::fromStdString(line.SlavePath());
    Device()->setEditText("SH/7706A");
    Port()->setEditText(port);
    // Dropped, with the port box in the user's hands: nobody answers on the line.
    Port()->setFocus();
    Drop({QUrl::fromLocalFile(Path("job.mot"))});
    QVERIFY(form_->JobRunning());
    for (QComboBox* box : {Port(), Device()}) {
        QVERIFY2(!box->isEnabled(), qPrintable(box->objectName()));
        QTest::keyClicks(box->lineEdit(), "ZZ");
    }
    QTRY_VERIFY_WITH_TIMEOUT(Write()->isHidden(), 5000);
    QVERIFY(!Port()->isEnabled() && !Device()->isEnabled());
    QCOMPARE(Port()->currentText(), port);
    QCOMPARE(Device()->currentText(), QStringLiteral("SH/7706A"));
    QVERIFY(!Port()->hasFocus() && !Device()->hasFocus());

    QVERIFY(WaitForJobsToEnd());
    QTRY_VERIFY_WITH_TIMEOUT(Write()->isVisible(), 5000);
    QVERIFY(Port()->isEnabled() && Device()->isEnabled());
    QTest::mouseClick(Quit(), Qt::LeftButton);
    QCOMPARE(Bytes("zantor.ini"), "[Port]\r\n" + port.toLocal8Bit() + "\r\n[Processor]\r\nSH/7706A\r\n");
}

// The clock is the user's own: from the settings too, it is named as the fault.
void WindowTest::refusedClockFromSettings() {
    Put("zantor.ini", "[Port]\r\ncom1\r\n[Processor]\r\nH8/3069F 2MHz \r\n");
    Put("job.mot", S1Record(0, "x") + S9Record());
    form_ = MakeForm({"zantor", Path("job.mot")});
    QCOMPARE(Device()->currentText(), QStringLiteral("H8/3069F 2MHz"));
    QCOMPARE(Status()->text(), QString::fromLatin1(StatusText(Status::ClockRefused)));
    QVERIFY2(Status()->toolTip().startsWith("\"H8/3069F 2MHz\": at 2 MHz "), qPrintable(Status()->toolTip()));
    QVERIFY(!form_->JobRunning());
}

void WindowTest::closeSavesSettings() {
    form_ = MakeForm();
    form_->show();
    Port()->setEditText(" /dev/ttyUSB0 ");
    Device()->setEditText("H8/3048F");
    QTest::mouseClick(Quit(), Qt::LeftButton);
    QVERIFY(!form_->isVisible());
    QVERIFY(errors_.isEmpty());
    QCOMPARE(Bytes("zantor.ini"), QByteArray("[Port]\r\n /dev/ttyUSB0 \r\n[Processor]\r\nH8/3048F\r\n"));
}

void WindowTest::failedSaveShowsErrorAndStillCloses() {
    form_ = MakeForm();
    form_->show();
    QVERIFY(QFile::remove(Path("zantor.ini")));
    QVERIFY(QDir(dir_->path()).mkdir("zantor.ini"));
    QTest::mouseClick(Quit(), Qt::LeftButton);
    QCOMPARE(errors_.size(), 1);
    QVERIFY2(errors_.first().contains(Path("zantor.ini")), qPrintable(errors_.first()));
    QVERIFY2(errors_.first().contains(QString::fromLocal8Bit(strerror(EISDIR))), qPrintable(errors_.first()));
    QVERIFY(!form_->isVisible());
}

void WindowTest::closingMidJobReleasesTheJob() {
    zantor::test::PtyPair line;
    QVERIFY(line.Ok());
    form_ = MakeForm();
    form_->show();
    Device()->setEditText("SH/7706A");
    Port()->setEditText(QString::fromStdString(line.SlavePath()));
    Put("job.mot", S1Record(0, "x") + S9Record());
    ClickWriteChoosing(Path("job.mot"));
    QTRY_VERIFY_WITH_TIMEOUT(Write()->isHidden(), 5000);
    QVERIFY(form_->close());
    form_.reset();
    QVERIFY(WaitForJobsToEnd());
}

void WindowTest::verifyChoiceSurvivesARestart() {
    if (SimPath().isEmpty()) QSKIP("zantor-sim is not built");
    form_ = MakeForm();
    form_->show();
    QAction* verify = form_->VerifyAction();
    QCOMPARE(Status()->contextMenuPolicy(), Qt::ActionsContextMenu);
    QVERIFY(Status()->actions().contains(verify));
    QCOMPARE(verify->text(), QStringLiteral("Verify after writing"));
    QVERIFY(!verify->isChecked());
    verify->trigger();
    QTest::mouseClick(Quit(), Qt::LeftButton);
    // The two sections an older reader knows come first, as they were.
    QCOMPARE(Bytes("zantor.ini"), kDefaultSettings + "[Verify]\r\nsum\r\n");

    form_ = MakeForm();
    form_->show();
    QVERIFY(form_->VerifyAction()->isChecked());
    // The choice reaches the job: a chip whose flash reads back wrong fails it.
    SimulatedChip chip;
    QVERIFY(chip.Start(SimPath(), "H8/3069F 25MHz", Path("flash.bin"), false,
                       {QStringLiteral("--flash-corrupt"), QStringLiteral("0x10")}));
    Put("job.mot", S1Record(0x0000, QByteArray(32, '\x11')) + S9Record());
    Device()->setEditText("H8/3069F 25MHz");
    Port()->setEditText(chip.SlavePath());
    ClickWriteChoosing(Path("job.mot"));
    QTRY_COMPARE_WITH_TIMEOUT(Status()->text(), QStringLiteral("Verify error!"), 60000);
    QVERIFY(WaitForJobsToEnd());
    QVERIFY2(chip.WaitForImage(10000), chip.Errors().constData());

    form_->VerifyAction()->trigger();
    QTest::mouseClick(Quit(), Qt::LeftButton);
    QCOMPARE(Bytes("zantor.ini"), QByteArray("[Port]\r\n") + chip.SlavePath().toLocal8Bit() +
                                      "\r\n[Processor]\r\nH8/3069F 25MHz\r\n");
}

void WindowTest::resetChoiceSurvivesARestartAndReachesTheJob() {
    if (SimPath().isEmpty()) QSKIP("zantor-sim is not built");
    form_ = MakeForm();
    form_->show();
    const std::vector<QAction*>& choices = form_->ResetActions();
    QCOMPARE(choices.size(), std::size_t{5});
    for (QAction* choice : choices) QVERIFY(Status()->actions().contains(choice));
    QCOMPARE(choices[0]->text(), QStringLiteral("No reset by DTR/RTS"));
    QVERIFY(choices[0]->isChecked());
    form_->VerifyAction()->trigger();
    choices[3]->trigger();
    QVERIFY(!choices[0]->isChecked());
    QTest::mouseClick(Quit(), Qt::LeftButton);
    // After the verify section, as its own.
    QCOMPARE(Bytes("zantor.ini"),
             kDefaultSettings + "[Verify]\r\nsum\r\n[Reset]\r\nreset-into-boot-inverted,run-inverted\r\n");

    form_ = MakeForm();
    form_->show();
    QVERIFY(form_->ResetActions()[3]->isChecked());
    // The choice reaches the job: the simulated chip's line has no DTR/RTS.
    SimulatedChip chip;
    QVERIFY(chip.Start(SimPath(), "H8/3069F 25MHz", Path("flash.bin"), false, {}));
    Put("job.mot", S1Record(0x0000, QByteArray(32, '\x11')) + S9Record());
    Device()->setEditText("H8/3069F 25MHz");
    Port()->setEditText(chip.SlavePath());
    ClickWriteChoosing(Path("job.mot"));
    QTRY_COMPARE_WITH_TIMEOUT(Status()->text(), QStringLiteral("Serial port error!"), 20000);
    QVERIFY(WaitForJobsToEnd());

    form_->ResetActions()[0]->trigger();
    QTest::mouseClick(Quit(), Qt::LeftButton);
    QVERIFY(!Bytes("zantor.ini").contains("[Reset]"));
}

// zantor.ini's [Report] names a file that every job of the window appends its
// JSON line to, with what the chip said it is; a dropped Intel HEX file is
// written as an S-record one is.
void WindowTest::reportFileFromSettingsRecordsEveryJob() {
    if (SimPath().isEmpty()) QSKIP("zantor-sim is not built");
    const QByteArray report = Path("boards.jsonl").toLocal8Bit();
    const QByteArray settings = "[Port]\r\ncom1\r\n[Processor]\r\nH8/3069F 25MHz\r\n[Report]\r\n" + report + "\r\n";
    Put("zantor.ini", settings);
    const std::string hex = zantor::test::IntelHexLine(0x00, 0x0100, {1, 2, 3, 4}) + "\n" + zantor::test::IntelHexEnd() + "\n";
    Put("job.hex", QByteArray::fromStdString(hex));
    Put("bad.hex", ":0400000001020304F3\n:00000001FF\n");
    form_ = MakeForm();
    form_->show();
    for (const char* file : {"job.hex", "bad.hex"}) {
        SimulatedChip chip;
        QVERIFY(chip.Start(SimPath(), "H8/3069F 25MHz", Path("flash.bin")));
        Port()->setEditText(chip.SlavePath());
        Drop({QUrl::fromLocalFile(Path(file))});
        QVERIFY(WaitForJobsToEnd());
        // Saved once the line is closed, which may come after the window's end.
        if (QByteArray(file) == "job.hex") QVERIFY2(chip.WaitForImage(10000), chip.Errors().constData());
    }
    QCOMPARE(Status()->text(), QStringLiteral("Ignore file format!"));
    QCOMPARE(Bytes("flash.bin").mid(0x100, 4), QByteArray("\x01\x02\x03\x04"));
    const QList<QByteArray> lines = Bytes("boards.jsonl").split('\n');
    QCOMPARE(lines.size(), 3);  // two lines and the empty rest
    QVERIFY2(lines[0].contains("\"format\":\"Intel HEX\"") && lines[0].contains("\"status\":\"Write data successed.\"") &&
                 lines[0].contains("\"exit\":0") && lines[0].contains("\"chip_code\":\"3069\",\"chip_name\":\"HD64F3069\""),
             lines[0].constData());
    // The chip was never asked: no word of it.
    QVERIFY2(lines[1].contains("\"format\":null") && lines[1].contains("\"status\":\"Ignore file format!\"") &&
                 lines[1].contains("\"exit\":1") && !lines[1].contains("chip_"),
             lines[1].constData());
    QTest::mouseClick(Quit(), Qt::LeftButton);
    QVERIFY(Bytes("zantor.ini").endsWith("[Report]\r\n" + report + "\r\n"));
}

// The status line's menu behind a button at the end of the row: a mark on
// the button when a choice is on, the choices in its tooltip, and the report
// file chosen there kept in zantor.ini.
void WindowTest::optionsButtonShowsTheChoices() {
    form_ = MakeForm();
    form_->show();
    QToolButton* options = Options();
    QVERIFY(options->menu());
    QCOMPARE(options->menu()->actions(), Status()->actions());
    QVERIFY(Status()->actions().contains(form_->ReportAction()));
    QCOMPARE(options->text(), QStringLiteral("Options"));
    QVERIFY2(options->toolTip().contains(QStringLiteral("Verify after writing: off")), qPrintable(options->toolTip()));
    const QRect place = options->geometry();
    form_->VerifyAction()->trigger();
    QCOMPARE(options->text(), QStringLiteral("Options \u2713"));
    QVERIFY(options->toolTip().contains(QStringLiteral("Verify after writing: on")));
    QCOMPARE(options->geometry(), place);
    form_->VerifyAction()->trigger();
    form_->ResetActions()[1]->trigger();
    QCOMPARE(options->text(), QStringLiteral("Options \u2713"));
    QVERIFY(options->toolTip().contains(form_->ResetActions()[1]->text()));
    form_->ResetActions()[0]->trigger();
    QCOMPARE(options->text(), QStringLiteral("Options"));

    runDialog_ = [this](QFileDialog& dialog) { return Choose(dialog, Path("boards.jsonl")); };
    form_->ReportAction()->trigger();
    QVERIFY(form_->ReportAction()->isChecked());
    QVERIFY2(options->toolTip().contains(Path("boards.jsonl")), qPrintable(options->toolTip()));
    QCOMPARE(options->text(), QStringLiteral("Options \u2713"));
    QTest::mouseClick(Quit(), Qt::LeftButton);
    QVERIFY(Bytes("zantor.ini").endsWith("[Report]\r\n" + Path("boards.jsonl").toLocal8Bit() + "\r\n"));

    form_ = MakeForm();
    QVERIFY(form_->ReportAction()->isChecked());
    form_->ReportAction()->trigger();
    QVERIFY(!form_->ReportAction()->isChecked());
    // A cancelled dialog leaves the report off.
    runDialog_ = nullptr;
    form_->ReportAction()->trigger();
    QVERIFY(!form_->ReportAction()->isChecked());
    QTest::mouseClick(Quit(), Qt::LeftButton);
    QVERIFY(!Bytes("zantor.ini").contains("[Report]"));
}

QTEST_MAIN(WindowTest)
#include "window_test.moc"
