// zantor-sim as a child process: a chip on a pseudo-terminal for one job.
#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>

class SimulatedChip {
public:
    ~SimulatedChip() {
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            process_.waitForFinished(5000);
        }
    }

    // True once the simulator named its line.
    bool Start(const QString& program, const QString& device, const QString& imagePath, bool paced = false,
               const QStringList& faults = {}) {
        QStringList arguments{QStringLiteral("--device"), device, QStringLiteral("--image"), imagePath};
        if (paced) arguments << QStringLiteral("--pace");
        arguments << faults;
        process_.start(program, arguments);
        if (!process_.waitForStarted(5000)) return false;
        while (!process_.canReadLine()) {
            if (!process_.waitForReadyRead(10000)) return false;
        }
        slavePath_ = QString::fromLocal8Bit(process_.readLine()).trimmed();
        return !slavePath_.isEmpty();
    }

    const QString& SlavePath() const { return slavePath_; }

    // The simulator writes its flash when the host has closed the line.
    // True when it saved its image after a job that kept the protocol.
    bool WaitForImage(int milliseconds) {
        return WaitForEnd(milliseconds) && process_.exitStatus() == QProcess::NormalExit &&
               process_.exitCode() == 0;
    }
    // It saves its image also when the host left in the middle of a frame.
    bool WaitForEnd(int milliseconds) {
        // The event loop of a waiting test may already have seen it end.
        return process_.state() == QProcess::NotRunning || process_.waitForFinished(milliseconds);
    }
    QByteArray Errors() { return process_.readAllStandardError(); }

private:
    QProcess process_;
    QString slavePath_;
};
