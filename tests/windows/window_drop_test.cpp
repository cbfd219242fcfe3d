// The real window in-process, with drops made as the shell makes them, for
// window-under-wine: the files before "--" are dropped once the window is
// shown, the files after it once the status line reads "Writing.....".
// Settings and boot program files lie beside this program, as for zantor.exe.
//   window_drop_test FILE... [-- FILE...]
// Runs until the window is closed; prints each drop it made.
#include "MainWindow.h"
#include "Platform.h"
#include "StatusText.h"
#include "WindowControls.h"
#include "WindowsText.h"

#include <windows.h>
#include <shlobj.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
// Far beyond any job of the test; the script ends it sooner.
constexpr auto kLongest = std::chrono::minutes(5);

// A drop handle as the shell hands it over: DROPFILES, then the wide names,
// each ending with a NUL, and one more NUL.
HDROP MakeDrop(const std::vector<std::string>& files) {
    std::wstring names;
    for (const std::string& file : files) {
        names += zantor::Widen(file);
        names += L'\0';
    }
    names += L'\0';
    const std::size_t bytes = sizeof(DROPFILES) + names.size() * sizeof(wchar_t);
    const HGLOBAL memory = GlobalAlloc(GHND, bytes);
    if (!memory) return nullptr;
    auto* drop = static_cast<DROPFILES*>(GlobalLock(memory));
    drop->pFiles = sizeof(DROPFILES);
    drop->fWide = TRUE;
    std::memcpy(reinterpret_cast<char*>(drop) + sizeof(DROPFILES), names.data(), names.size() * sizeof(wchar_t));
    GlobalUnlock(memory);
    return static_cast<HDROP>(memory);
}

bool Drop(HWND window, const std::vector<std::string>& files, const char* when) {
    const HDROP drop = MakeDrop(files);
    // The window releases the handle with DragFinish, as for the shell's.
    if (!drop || !PostMessageW(window, WM_DROPFILES, reinterpret_cast<WPARAM>(drop), 0)) {
        std::fprintf(stderr, "window_drop_test: cannot drop\n");
        return false;
    }
    std::printf("dropped %zu file(s) %s\n", files.size(), when);
    std::fflush(stdout);
    return true;
}

std::string ShownStatus(HWND window) {
    const HWND status = GetDlgItem(window, zantor::kStatusLineId);
    wchar_t text[256] = {};
    GetWindowTextW(status, text, 256);
    return zantor::Narrow(text);
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> arguments = zantor::ProgramArguments(argc, argv);
    const auto split = std::find(arguments.begin(), arguments.end(), "--");
    const std::vector<std::string> first(arguments.begin(), split);
    const std::vector<std::string> second(split == arguments.end() ? split : split + 1, arguments.end());
    if (first.empty()) {
        std::fprintf(stderr, "usage: window_drop_test FILE... [-- FILE...]\n");
        return 2;
    }
    try {
        zantor::MainWindow zantorWindow({});
        zantorWindow.Show();
        const HWND window = FindWindowW(zantor::kWindowClassName, zantor::kWindowTitle);
        if (!window || !Drop(window, first, "at the start")) return 1;
        bool secondDropped = second.empty();
        const auto deadline = Clock::now() + kLongest;
        while (Clock::now() < deadline) {
            if (!secondDropped && ShownStatus(window) == zantor::StatusText(zantor::Status::Writing)) {
                if (!Drop(window, second, "while the pages were written")) return 1;
                secondDropped = true;
            }
            MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
            MSG message;
            while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
                if (message.message == WM_QUIT) return 0;
                if (zantorWindow.TakeNavigation(message)) continue;
                TranslateMessage(&message);
                DispatchMessageW(&message);
            }
        }
        std::fprintf(stderr, "window_drop_test: the window was not closed within five minutes\n");
        return 1;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "window_drop_test: %s\n", error.what());
        return 1;
    }
}
