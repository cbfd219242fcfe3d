// Program start and end of the window program.
#include "SubTask.h"
#include "TForm1.h"

#include <QApplication>
#include <QSessionManager>
#include <QTimer>

#include <chrono>
#include <cstdlib>

namespace {

// A job that is stuck in a system call gets this long to notice the abort.
constexpr std::chrono::milliseconds kJobEndLimit{2000};

QStringList ArgumentsLeft(int argc, char** argv) {
    QStringList arguments;
    for (int i = 0; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
    return arguments;
}

// ZANTOR_CLOSE_AFTER_MS closes the window that long after it was shown, the
// same way as the Quit button: for timing the start and for tests.
void CloseLaterIfAsked(QWidget& window) {
    bool ok = false;
    const int delay = qEnvironmentVariableIntValue("ZANTOR_CLOSE_AFTER_MS", &ok);
    if (ok && delay >= 0) QTimer::singleShot(delay, &window, &QWidget::close);
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QGuiApplication::setDesktopFileName(QStringLiteral("zantor"));

    zantor::FormOptions options;
    // QApplication has taken its own options out of argv by now.
    options.arguments = ArgumentsLeft(argc, argv);
    zantor::TForm1 form(std::move(options));
    QObject::connect(&app, &QGuiApplication::commitDataRequest, &form, [&form](QSessionManager&) {
        bool canClose = true;
        form.FormCloseQuery(canClose);
    });

    form.show();
    CloseLaterIfAsked(form);
    const int result = app.exec();

    // Jobs are not waited for: they lose the window, then their port.
    form.DetachJobs();
    zantor::SubTask::AbortAll();
    if (!zantor::SubTask::WaitForAll(kJobEndLimit)) {
        // A job still running would race the static destructors.
        std::_Exit(result);
    }
    return result;
}
