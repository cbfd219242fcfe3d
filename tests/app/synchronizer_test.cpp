// Steps run in the window's thread while the job's thread waits, and a
// program that quits releases every job that waits.
#include "GuiSynchronizer.h"

#include <QCoreApplication>
#include <QThread>
#include <QtTest>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>
#include <vector>

using zantor::GuiSynchronizer;
using namespace std::chrono_literals;

class SynchronizerTest : public QObject {
    Q_OBJECT

private slots:
    void qtReleasesBlockedCallWhenReceiverIsDeleted();
    void runsStepInWindowThreadWhileJobWaits();
    void runsDirectlyWhenCalledFromWindowThread();
    void runsNothingOnceShutDown();
    void shutdownReleasesJobWaitingForStep();
    void shutdownUnderLoadReleasesEveryJob();
};

// What the shutdown relies on: a blocking queued call whose receiver dies
// before the call is taken returns, without running.
void SynchronizerTest::qtReleasesBlockedCallWhenReceiverIsDeleted() {
    auto* receiver = new QObject;
    std::atomic<bool> ran{false};
    auto caller = std::async(std::launch::async, [&] {
        QMetaObject::invokeMethod(receiver, [&] { ran = true; }, Qt::BlockingQueuedConnection);
    });
    QCOMPARE(caller.wait_for(200ms), std::future_status::timeout);
    delete receiver;
    QCOMPARE(caller.wait_for(5s), std::future_status::ready);
    QCoreApplication::processEvents();
    QVERIFY(!ran);
}

void SynchronizerTest::runsStepInWindowThreadWhileJobWaits() {
    GuiSynchronizer sync;
    QThread* stepThread = nullptr;
    std::atomic<bool> returned{false};
    auto job = std::async(std::launch::async, [&] {
        const bool ran = sync.Run([&] { stepThread = QThread::currentThread(); });
        returned = true;
        return ran;
    });
    // The job cannot return before the window's thread takes the step.
    std::this_thread::sleep_for(100ms);
    QVERIFY(!returned);
    QTRY_VERIFY_WITH_TIMEOUT(returned, 5000);
    QVERIFY(job.get());
    QCOMPARE(stepThread, QThread::currentThread());
}

void SynchronizerTest::runsDirectlyWhenCalledFromWindowThread() {
    GuiSynchronizer sync;
    int runs = 0;
    QVERIFY(sync.Run([&] { ++runs; }));
    QCOMPARE(runs, 1);
}

void SynchronizerTest::runsNothingOnceShutDown() {
    GuiSynchronizer sync;
    sync.Shutdown();
    QVERIFY(sync.IsShutDown());
    int runs = 0;
    QVERIFY(!sync.Run([&] { ++runs; }));
    auto job = std::async(std::launch::async, [&] { return sync.Run([&] { ++runs; }); });
    QCOMPARE(job.wait_for(5s), std::future_status::ready);
    QVERIFY(!job.get());
    QCoreApplication::processEvents();
    QCOMPARE(runs, 0);
    sync.Shutdown();  // a second shutdown is harmless
}

// The window's thread never takes the step here (its loop has ended); only
// dropping the queued step can wake the job.
void SynchronizerTest::shutdownReleasesJobWaitingForStep() {
    GuiSynchronizer sync;
    std::atomic<bool> stepRan{false};
    auto job = std::async(std::launch::async, [&] { return sync.Run([&] { stepRan = true; }); });
    QCOMPARE(job.wait_for(200ms), std::future_status::timeout);
    sync.Shutdown();
    QCOMPARE(job.wait_for(5s), std::future_status::ready);
    QVERIFY(!job.get());
    QCoreApplication::processEvents();
    QVERIFY(!stepRan);
}

void SynchronizerTest::shutdownUnderLoadReleasesEveryJob() {
    GuiSynchronizer sync;
    std::atomic<int> stepsRun{0};
    std::vector<std::future<int>> jobs;
    for (int j = 0; j < 8; ++j) {
        jobs.push_back(std::async(std::launch::async, [&] {
            int ran = 0;
            while (sync.Run([&] { ++stepsRun; })) ++ran;
            return ran;
        }));
    }
    QTRY_VERIFY_WITH_TIMEOUT(stepsRun > 200, 5000);
    sync.Shutdown();
    const int runAtShutdown = stepsRun;
    int reported = 0;
    for (auto& job : jobs) {
        QCOMPARE(job.wait_for(5s), std::future_status::ready);
        reported += job.get();
    }
    QCoreApplication::processEvents();
    QCOMPARE(int(stepsRun), runAtShutdown);
    QCOMPARE(reported, runAtShutdown);
}

QTEST_MAIN(SynchronizerTest)
#include "synchronizer_test.moc"
