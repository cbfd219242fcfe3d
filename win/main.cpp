// Program start and end of the window program on Windows.
#include "ExitDeadline.h"
#include "MainWindow.h"
#include "Platform.h"
#include "WindowControls.h"
#include "WindowsText.h"

#include <windows.h>

#include <cwchar>
#include <exception>
#include <memory>

namespace {

// What the window's end may take: well within the second a user waits for
// a closed program to be gone.
constexpr std::chrono::milliseconds kLastCleanUp{500};

// ZANTOR_CLOSE_AFTER_MS closes the window that long after it was shown, the
// same way as the Quit button: for timing the start and for tests.
void CloseLaterIfAsked(zantor::MainWindow& window) {
    wchar_t text[16] = {};
    const DWORD length = GetEnvironmentVariableW(L"ZANTOR_CLOSE_AFTER_MS", text, 16);
    if (length == 0 || length >= 16) return;
    wchar_t* end = nullptr;
    const long delay = std::wcstol(text, &end, 10);
    if (*end == L'\0' && delay >= 0) window.CloseAfter(std::chrono::milliseconds(delay));
}

}  // namespace

int main(int argc, char** argv) {
    try {
        zantor::WindowOptions options;
        options.arguments = zantor::ProgramArguments(argc, argv);
        // A running job ends with the window: its destructor aborts and joins it.
        auto window = std::make_unique<zantor::MainWindow>(std::move(options));
        window->Show();
        CloseLaterIfAsked(*window);
        MSG message;
        while (GetMessageW(&message, nullptr, 0, 0) > 0) {
            if (window->TakeNavigation(message)) continue;
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
        // The settings are saved by now; a job that cannot be joined in time
        // must not keep a process alive that the user has closed.
        const zantor::ExitDeadline deadline(kLastCleanUp, 0);
        window.reset();
        return 0;
    } catch (const std::exception& error) {
        MessageBoxW(nullptr, zantor::Widen(error.what()).c_str(), zantor::kWindowTitle, MB_OK | MB_ICONERROR);
        return 1;
    }
}
