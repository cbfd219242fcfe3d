// The window program as a user runs it: its files beside its real path, and
// a clean end also when the window closes in the middle of a write.
#include "SRecordText.h"
#include "SimulatedChip.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

class ProgramEndTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void settingsLieBesideTheRealExecutable();
    void closingMidWriteEndsCleanly();

private:
    QString Path(const QString& name) const { return dir_->filePath(name); }
    void Put(const QString& name, const QByteArray& bytes) const;
    QByteArray Bytes(const QString& name) const;
    // Runs the installed-style copy until it ends by itself.
    void RunWindow(QProcess& window, const QString& program, const QStringList& arguments, int closeAfterMs);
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
                               int closeAfterMs) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("ZANTOR_CLOSE_AFTER_MS", QString::number(closeAfterMs));
    environment.remove("QT_QPA_PLATFORM");
    window.setProcessEnvironment(environment);
    // Qt's own option goes first; the file is the first argument after it.
    window.start(program, QStringList{"-platform", "offscreen"} + arguments);
    QVERIFY(window.waitForStarted(5000));
    QVERIFY2(window.waitForFinished(20000), "the window program did not end");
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

QTEST_MAIN(ProgramEndTest)
#include "program_end_test.moc"
