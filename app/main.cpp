// Program start and end of the window program.
#include "ExitDeadline.h"
#include "MainWindow.h"

#include <QApplication>
#include <QSessionManager>
#include <QTimer>

#include <chrono>
#include <memory>

namespace {

// What the window's end may take: well within the second a user waits for
// a closed program to be gone.
constexpr std::chrono::milliseconds kLastCleanUp{500};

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

    zantor::WindowOptions options;
    // QApplication has taken its own options out of argv by now.
    options.arguments = ArgumentsLeft(argc, argv);
    // A running job ends with the window: its destructor aborts and joins it.
    auto window = std::make_unique<zantor::MainWindow>(std::move(options));
    QObject::connect(&app, &QGuiApplication::commitDataRequest, window.get(),
                     [&window](QSessionManager&) { window->SaveSettings(); });
    window->show();
    CloseLaterIfAsked(*window);
    const int status = app.exec();
    // The settings are saved by now; a job that cannot be joined in time
    // must not keep a process alive that the user has closed.
    const zantor::ExitDeadline deadline(kLastCleanUp, status);
    window.reset();
    return status;
}
