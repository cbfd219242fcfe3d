// Looks at the running window from outside, as a user's tools would:
//   window_probe status   prints the status line's text (UTF-8)
//   window_probe rect     prints the window's place on the screen: x y width height
//   window_probe close    asks the window to close, as its close box does
// Exit 0 when done, 1 when there is no such window, 2 for wrong usage.
#include "WindowControls.h"

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

void PrintUtf8(const std::wstring& text) {
    const int length = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                           nullptr, nullptr);
    std::string bytes(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), bytes.data(), length, nullptr,
                        nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), stdout);
    std::fputc('\n', stdout);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: window_probe status|rect|close\n");
        return 2;
    }
    // Screen pixels as the window has them, at any DPI.
    SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);
    const HWND window = FindWindowW(zantor::kWindowClassName, zantor::kWindowTitle);
    if (!window) {
        std::fprintf(stderr, "window_probe: no window \"Zantor v2.1\"\n");
        return 1;
    }
    const std::string command = argv[1];
    if (command == "status") {
        const HWND status = GetDlgItem(window, zantor::kStatusLineId);
        if (!status) {
            std::fprintf(stderr, "window_probe: the window has no status line\n");
            return 1;
        }
        // A static control's text is its window text, which another
        // process may read.
        std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(status)) + 1, L'\0');
        text.resize(static_cast<std::size_t>(GetWindowTextW(status, text.data(), static_cast<int>(text.size()))));
        PrintUtf8(text);
        return 0;
    }
    if (command == "rect") {
        RECT place{};
        GetWindowRect(window, &place);
        std::printf("%ld %ld %ld %ld\n", place.left, place.top, place.right - place.left, place.bottom - place.top);
        return 0;
    }
    if (command == "close") {
        return PostMessageW(window, WM_CLOSE, 0, 0) ? 0 : 1;
    }
    std::fprintf(stderr, "window_probe: unknown command \"%s\"\n", argv[1]);
    return 2;
}
