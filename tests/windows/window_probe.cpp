// Looks at the running window from outside, as a user's tools would:
//   window_probe status   prints the status line's text (UTF-8)
//   window_probe rect     prints the shown window's place on the screen: x y width height
//   window_probe close    asks the window to close, as its close box does
//   window_probe tabs     prints the controls in tab order from the first:
//                         device port Write Quit Options
//   window_probe inputs   prints whether the port and device boxes take
//                         input: "port on device on", or "off"
//   window_probe error    prints the text of the program's error box and
//                         presses its OK button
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

// The longest static text of a message box is its message; the icon is a
// static without text.
BOOL CALLBACK CollectText(HWND control, LPARAM found) {
    wchar_t className[16] = {};
    GetClassNameW(control, className, 16);
    if (lstrcmpiW(className, L"Static") != 0) return TRUE;
    std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(control)) + 1, L'\0');
    text.resize(static_cast<std::size_t>(GetWindowTextW(control, text.data(), static_cast<int>(text.size()))));
    auto& longest = *reinterpret_cast<std::wstring*>(found);
    if (text.size() > longest.size()) longest = text;
    return TRUE;
}

int ReportErrorBox() {
    // A message box is a dialog of the system's class, titled as the window.
    const HWND box = FindWindowW(L"#32770", zantor::kWindowTitle);
    if (!box) {
        std::fprintf(stderr, "window_probe: no error box\n");
        return 1;
    }
    std::wstring text;
    EnumChildWindows(box, CollectText, reinterpret_cast<LPARAM>(&text));
    PrintUtf8(text);
    return PostMessageW(box, WM_COMMAND, IDOK, 0) ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: window_probe status|rect|close|error|tabs|inputs\n");
        return 2;
    }
    // Screen pixels as the window has them, at any DPI.
    SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);
    if (std::strcmp(argv[1], "error") == 0) return ReportErrorBox();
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
        // A hidden window has no place on the screen yet.
        if (!IsWindowVisible(window)) {
            std::fprintf(stderr, "window_probe: the window is not shown\n");
            return 1;
        }
        RECT place{};
        GetWindowRect(window, &place);
        std::printf("%ld %ld %ld %ld\n", place.left, place.top, place.right - place.left, place.bottom - place.top);
        return 0;
    }
    if (command == "close") {
        return PostMessageW(window, WM_CLOSE, 0, 0) ? 0 : 1;
    }
    const auto name = [](HWND control) {
        switch (GetDlgCtrlID(control)) {
        case zantor::kDeviceBoxId: return "device";
        case zantor::kPortBoxId: return "port";
        case zantor::kWriteButtonId: return "Write";
        case zantor::kQuitButtonId: return "Quit";
        case zantor::kOptionsButtonId: return "Options";
        default: return "other";
        }
    };
    if (command == "tabs") {
        // The dialog manager's own order, as Tab walks it.
        const HWND first = GetNextDlgTabItem(window, nullptr, FALSE);
        HWND control = first;
        for (int i = 0; control && i < 8; ++i) {
            std::printf("%s%s", i ? " " : "", name(control));
            control = GetNextDlgTabItem(window, control, FALSE);
            if (control == first) break;
        }
        std::printf("\n");
        return 0;
    }
    if (command == "inputs") {
        const auto state = [&](int id) { return IsWindowEnabled(GetDlgItem(window, id)) ? "on" : "off"; };
        std::printf("port %s device %s\n", state(zantor::kPortBoxId), state(zantor::kDeviceBoxId));
        return 0;
    }
    std::fprintf(stderr, "window_probe: unknown command \"%s\"\n", argv[1]);
    return 2;
}
