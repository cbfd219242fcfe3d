// The window program as a user runs it: its files beside its real path, per
// user once installed, and a clean end also when the window closes in the
// middle of a write or of a file that never ends.
#include "SRecordText.h"
#include "SimulatedChip.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

class ProgramEndTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void settingsLieBesideTheRealExecutable();
    void installedCopyKeepsSettingsPerUser_data();
    void installedCopyKeepsSettingsPerUser();
    void closingMidWriteEndsCleanly();
    void closingEndsWhateverTheJobReads_data();
    void closingEndsWhateverTheJobReads();

private:
    QString Path(const QString& name) const { return dir_->filePath(name); }
    void Put(const QString& name, const QByteArray& bytes) const;
    QByteArray Bytes(const QString& name) const;
    // Runs the installed-style copy until it ends by itself.
    void RunWindow(QProcess& window, const QString& program, const QStringList& arguments, int closeAfterMs,
                   const QProcessEnvironment& extra = {}, int endWithinMs = 20000);
    static void ExpectCleanEnd(QProcess& window);

    std::unique_ptr<QTemporaryDir> dir_;
    QString program_;
};

void ProgramEndTest::init() {
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
    QVERIFY(QDir(dir_->path()).mkdir("lib"));
    program_ = Path("lib/zantor");
    QVERIFY(QFile::copy(QStringLiteral(ZANTOR_WINDOW_PATH), program_));
}

void ProgramEndTest::Put(const QString& name, const QByteArray& bytes) const {
    QFile file(Path(name));
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
}

QByteArray ProgramEndTest::Bytes(const QString& name) const {
    QFile file(Path(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void ProgramEndTest::RunWindow(QProcess& window, const QString& program, const QStringList& arguments,
                               int closeAfterMs, const QProcessEnvironment& extra, int endWithinMs) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("ZANTOR_CLOSE_AFTER_MS", QString::number(closeAfterMs));
    environment.remove("QT_QPA_PLATFORM");
    for (const QString& name : extra.keys()) environment.insert(name, extra.value(name));
    window.setProcessEnvironment(environment);
    // Qt's own option goes first; the file is the first argument after it.
    window.start(program, QStringList{"-platform", "offscreen"} + arguments);
    QVERIFY(window.waitForStarted(5000));
    if (!window.waitForFinished(endWithinMs)) {
        window.kill();
        window.waitForFinished(5000);
        QFAIL("the window program did not end");
    }
}

void ProgramEndTest::ExpectCleanEnd(QProcess& window) {
    const QByteArray errors = window.readAllStandardError();
    QCOMPARE(window.exitStatus(), QProcess::NormalExit);
    QVERIFY2(window.exitCode() == 0, errors.constData());
    for (const char* trouble : {"QThread", "terminate", "Abort", "Segmentation", "Dead lock"})
        QVERIFY2(!errors.contains(trouble), errors.constData());
}

void ProgramEndTest::settingsLieBesideTheRealExecutable() {
    QVERIFY(QDir(dir_->path()).mkdir("bin"));
    QVERIFY(QFile::link(program_, Path("bin/zantor")));
    QProcess window;
    RunWindow(window, Path("bin/zantor"), {}, 0);
    ExpectCleanEnd(window);
    QCOMPARE(Bytes("lib/zantor.ini"), QByteArray("[Port]\r\ncom1\r\n[Processor]\r\nH8/3052F\r\n"));
    QVERIFY(!QFile::exists(Path("bin/zantor.ini")));
}

void ProgramEndTest::installedCopyKeepsSettingsPerUser_data() {
    QTest::addColumn<bool>("xdgSet");
    QTest::newRow("XDG_CONFIG_HOME") << true;
    QTest::newRow("HOME only") << false;
}

// Root may write the program's folder; what it finds or leaves there must
// not become every user's.
void ProgramEndTest::installedCopyKeepsSettingsPerUser() {
    QFETCH(bool, xdgSet);
    Put("lib/zantor.installed", "");
    const QByteArray roots = "[Port]\r\n/dev/ttyS9\r\n[Processor]\r\nSH/7706A\r\n";
    Put("lib/zantor.ini", roots);
    QVERIFY(QDir(dir_->path()).mkpath("home/.config"));
    QProcessEnvironment environment;
    environment.insert("HOME", Path("home"));
    if (xdgSet) environment.insert("XDG_CONFIG_HOME", Path("config"));
    else environment.insert("XDG_CONFIG_HOME", "");
    QProcess window;
    RunWindow(window, program_, {}, 0, environment);
    ExpectCleanEnd(window);
    const QString own = xdgSet ? "config/zantor/zantor.ini" : "home/.config/zantor/zantor.ini";
    QCOMPARE(Bytes(own), QByteArray("[Port]\r\ncom1\r\n[Processor]\r\nH8/3052F\r\n"));
    QCOMPARE(Bytes("lib/zantor.ini"), roots);
}

void ProgramEndTest::closingMidWriteEndsCleanly() {
#ifndef ZANTOR_SIM_PATH
    QSKIP("zantor-sim is not built");
#else
    SimulatedChip chip;
    QVERIFY(chip.Start(QStringLiteral(ZANTOR_SIM_PATH), "H8/3052F", Path("flash.bin"), true));
    Put("lib/boot3052.bin", QByteArray(2048, '\x5A'));
    Put("lib/zantor.ini", "[Port]\r\n" + chip.SlavePath().toLocal8Bit() + "\r\n[Processor]\r\nH8/3052F\r\nold\r\n");
    QByteArray image;
    constexpr int kPages = 256;
    for (int page = 0; page < kPages; ++page) image += S1Record(uint16_t(page * 0x100), QByteArray(16, char(page)));
    Put("job.mot", image + S9Record());

    QProcess window;
    // Paced, the boot program takes about 2 s and each page about 50 ms.
    RunWindow(window, program_, {Path("job.mot")}, 4000);
    ExpectCleanEnd(window);
    // The close ran the normal way: the settings were saved.
    QCOMPARE(Bytes("lib/zantor.ini"),
             "[Port]\r\n" + chip.SlavePath().toLocal8Bit() + "\r\n[Processor]\r\nH8/3052F\r\n");

    // The line went away with the program in the middle of the pages.
    QVERIFY(chip.WaitForEnd(15000));
    const QByteArray flash = Bytes("flash.bin");
    QCOMPARE(flash.size(), 0x80000);
    QCOMPARE(flash.mid(0, 16), QByteArray(16, '\0'));
    QCOMPARE(flash.mid((kPages - 1) * 0x100, 16), QByteArray(16, '\xFF'));
#endif
}

void ProgramEndTest::closingEndsWhateverTheJobReads_data() {
    QTest::addColumn<QString>("file");
    QTest::newRow("a file that never ends") << "/dev/zero";
    QTest::newRow("a FIFO no one writes") << "fifo";
}

// No abort reaches a read or an open that the system holds: the job cannot
// be joined, and the program must end all the same.
void ProgramEndTest::closingEndsWhateverTheJobReads() {
    QFETCH(QString, file);
    if (!file.startsWith('/')) {
        file = Path(file);
        QVERIFY(mkfifo(QFile::encodeName(file).constData(), 0600) == 0);
    }
    Put("lib/zantor.ini", "[Port]\r\n/dev/null\r\n[Processor]\r\nSH/7706A\r\n");
    QProcess window;
    // Closed once the job has long been in its read; far less than the
    // bound, which is only there to not wait for ever.
    RunWindow(window, program_, {file}, 500, {}, 6000);
    if (QTest::currentTestFailed()) return;
    ExpectCleanEnd(window);
    QCOMPARE(Bytes("lib/zantor.ini"), QByteArray("[Port]\r\n/dev/null\r\n[Processor]\r\nSH/7706A\r\n"));
}

QTEST_MAIN(ProgramEndTest)
#include "program_end_test.moc"
