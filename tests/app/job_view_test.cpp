// A job's events as the window's widgets show them, and the window's thread
// as the place the events run.
#include "JobView.h"
#include "QtFrontEndThread.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QThread>
#include <QtTest>

#include <atomic>
#include <thread>

using namespace zantor;

class JobViewTest : public QObject {
    Q_OBJECT

private slots:
    void statusLineSizesItselfToItsText();
    void progressSteps_data();
    void progressSteps();
    void emptyRangeShowsAnEmptyBar();
    void startAndEndSwapButtonAndBar();
    void diagnosticsCollectInTheTooltipUntilTheNextJob();
    void postedStepsRunInTheWindowThread();
    void stepsStillQueuedAreDroppedWithTheThread();
};

struct Widgets {
    QWidget window;
    QLabel* label = new QLabel(&window);
    QProgressBar* bar = new QProgressBar(&window);
    QPushButton* button = new QPushButton(&window);
    JobView view{label, bar, button};
};

void JobViewTest::statusLineSizesItselfToItsText() {
    Widgets w;
    w.view.ShowText(QStringLiteral("H8/3052F"));
    QCOMPARE(w.label->text(), QStringLiteral("H8/3052F"));
    const int shortWidth = w.label->width();
    QVERIFY(shortWidth >= w.label->fontMetrics().horizontalAdvance(QStringLiteral("H8/3052F")));
    w.view.StageReached(Status::WritingProgramLoading);
    QCOMPARE(w.label->text(), QStringLiteral("Writing program loading....."));
    QVERIFY(w.label->width() > shortWidth);
    w.view.Ended({Status::WriteDataFailed, "[69]"});
    QCOMPARE(w.label->text(), QStringLiteral("Write data failed![69]"));
}

void JobViewTest::progressSteps_data() {
    QTest::addColumn<int>("maximum");
    QTest::addColumn<int>("steps");
    QTest::addColumn<int>("position");
    QTest::newRow("within range") << 10 << 4 << 4;
    QTest::newRow("up to the maximum") << 10 << 10 << 10;
    QTest::newRow("stops at the maximum") << 10 << 13 << 10;
    QTest::newRow("pages of a full image") << 2048 << 2048 << 2048;
}

void JobViewTest::progressSteps() {
    QFETCH(int, maximum);
    QFETCH(int, steps);
    QFETCH(int, position);
    Widgets w;
    w.view.ProgressStarted(maximum);
    for (int i = 0; i < steps; ++i) w.view.ProgressStepped();
    // Shown just after the step, once the job has been let go.
    QTRY_COMPARE_WITH_TIMEOUT(w.bar->value(), position, 2000);
    QCOMPARE(w.bar->minimum(), 0);
    // The end of a job shows the last step at once.
    w.view.ProgressStepped();
    w.view.Ended({Status::WriteDataSuccessed, {}});
    QCOMPARE(w.bar->value(), std::min(position + 1, maximum));
    // A new stage starts over.
    w.view.ProgressStarted(maximum);
    QCOMPARE(w.bar->value(), 0);
}

void JobViewTest::emptyRangeShowsAnEmptyBar() {
    Widgets w;
    w.view.ProgressStarted(0);
    w.view.ProgressStepped();
    QCoreApplication::processEvents();
    // 0..0 would be Qt's busy animation.
    QVERIFY(w.bar->maximum() > w.bar->minimum());
    QCOMPARE(w.bar->value(), 0);
}

void JobViewTest::startAndEndSwapButtonAndBar() {
    Widgets w;
    w.window.show();
    w.bar->hide();
    w.view.Started();
    QVERIFY(w.bar->isVisible());
    QVERIFY(!w.button->isVisible());
    w.view.Ended({Status::WriteDataSuccessed, {}});
    QVERIFY(!w.bar->isVisible());
    QVERIFY(w.button->isVisible());
    QCOMPARE(w.label->text(), QStringLiteral("Write data successed."));
}

void JobViewTest::diagnosticsCollectInTheTooltipUntilTheNextJob() {
    Widgets w;
    w.view.Diagnostic("cannot open port: /dev/ttyUSB0: Permission denied");
    w.view.Diagnostic("the serial line went away (adapter unplugged?)");
    QCOMPARE(w.label->toolTip(), QStringLiteral("cannot open port: /dev/ttyUSB0: Permission denied\n"
                                                "the serial line went away (adapter unplugged?)"));
    w.view.ShowText(QStringLiteral("SH/7706A"));
    QCOMPARE(w.label->toolTip(), QString());
}

void JobViewTest::postedStepsRunInTheWindowThread() {
    QtFrontEndThread frontEnd;
    std::atomic<QThread*> ranIn{nullptr};
    std::thread job([&] { frontEnd.Post([&] { ranIn = QThread::currentThread(); }); });
    job.join();
    QTRY_COMPARE_WITH_TIMEOUT(ranIn.load(), QThread::currentThread(), 5000);
}

void JobViewTest::stepsStillQueuedAreDroppedWithTheThread() {
    int runs = 0;
    {
        QtFrontEndThread frontEnd;
        frontEnd.Post([&] { ++runs; });
    }
    QCoreApplication::processEvents();
    QTest::qWait(20);
    QCOMPARE(runs, 0);
}

QTEST_MAIN(JobViewTest)
#include "job_view_test.moc"
