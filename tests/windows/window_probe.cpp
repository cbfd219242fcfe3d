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
//   window_probe options  prints the Options button's text (UTF-8)
//   window_probe popup    opens the Options popup as a click does and prints
//                         its place on the screen, x y width height; it
//                         stays open
//   window_probe pick N   takes the popup's entry N from its end (1: the last)
//                         with the keys a user would press, opening it first
//                         when it is not shown
//   window_probe dismiss  closes the shown popup as Escape does
//   window_probe save PATH
//                         names PATH in the shown "Report file" dialog and
//                         presses its Save button
// Exit 0 when done, 1 when there is no such window, 2 for wrong usage.
#include "WindowControls.h"

#include <windows.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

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

std::wstring WindowText(HWND control) {
    std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(control)) + 1, L'\0');
    text.resize(static_cast<std::size_t>(GetWindowTextW(control, text.data(), static_cast<int>(text.size()))));
    return text;
}

// Asks `find` every 100 ms for up to 10 s.
template <typename Find>
HWND AwaitWindow(Find find) {
    for (int tries = 0; tries < 100; ++tries) {
        if (const HWND found = find()) return found;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return nullptr;
}

// A shown popup menu: the system's menu class, which wine keeps hidden
// between menus.
HWND ShownPopup() {
    for (HWND menu = FindWindowExW(nullptr, nullptr, L"#32768", nullptr); menu;
         menu = FindWindowExW(nullptr, menu, L"#32768", nullptr))
        if (IsWindowVisible(menu)) return menu;
    return nullptr;
}

HWND OpenPopup(HWND window) {
    if (const HWND shown = ShownPopup()) return shown;
    const HWND button = GetDlgItem(window, zantor::kOptionsButtonId);
    PostMessageW(window, WM_COMMAND, MAKEWPARAM(zantor::kOptionsButtonId, BN_CLICKED), reinterpret_cast<LPARAM>(button));
    return AwaitWindow(ShownPopup);
}

// Keys go to the thread that tracks the menu, as a keyboard's would.
void PressKey(HWND menu, WPARAM key) {
    PostMessageW(menu, WM_KEYDOWN, key, 1);
    PostMessageW(menu, WM_KEYUP, key, 1 | 0xC0000000);
}

int SaveInDialog(const std::wstring& path) {
    const HWND dialog = AwaitWindow([] { return FindWindowW(L"#32770", L"Report file"); });
    if (!dialog) {
        std::fprintf(stderr, "window_probe: no \"Report file\" dialog\n");
        return 1;
    }
    // The file name field: an edit of its own or a combo box's, by template.
    constexpr int kFileNameEdit = 0x480;   // edt1
    constexpr int kFileNameCombo = 0x47C;  // cmb13
    HWND field = GetDlgItem(dialog, kFileNameCombo);
    if (!field) field = GetDlgItem(dialog, kFileNameEdit);
    if (!field) {
        std::fprintf(stderr, "window_probe: the dialog has no file name field\n");
        return 1;
    }
    SendMessageW(field, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(path.c_str()));
    return PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
                        reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDOK)))
               ? 0
               : 1;
}

}  // namespace

int main(int argc, char** argv) {
    const bool argument = argc == 3 && (std::strcmp(argv[1], "pick") == 0 || std::strcmp(argv[1], "save") == 0);
    if (argc != 2 && !argument) {
        std::fprintf(stderr, "usage: window_probe status|rect|close|error|tabs|inputs|options|popup|pick N|dismiss|save PATH\n");
        return 2;
    }
    // Screen pixels as the window has them, at any DPI.
    SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);
    if (std::strcmp(argv[1], "error") == 0) return ReportErrorBox();
    if (std::strcmp(argv[1], "save") == 0) {
        const int length = MultiByteToWideChar(CP_UTF8, 0, argv[2], -1, nullptr, 0);
        std::wstring path(static_cast<std::size_t>(length), L'\0');
        MultiByteToWideChar(CP_UTF8, 0, argv[2], -1, path.data(), length);
        path.resize(path.find(L'\0'));
        return SaveInDialog(path);
    }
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
    if (command == "options") {
        PrintUtf8(WindowText(GetDlgItem(window, zantor::kOptionsButtonId)));
        return 0;
    }
    if (command == "dismiss") {
        const HWND menu = ShownPopup();
        if (!menu) {
            std::fprintf(stderr, "window_probe: no popup is shown\n");
            return 1;
        }
        PressKey(menu, VK_ESCAPE);
        for (int tries = 0; tries < 100 && ShownPopup(); ++tries) std::this_thread::sleep_for(std::chrono::milliseconds(100));
        return ShownPopup() ? 1 : 0;
    }
    if (command == "popup" || command == "pick") {
        const HWND menu = OpenPopup(window);
        if (!menu) {
            std::fprintf(stderr, "window_probe: the Options button opened no popup\n");
            return 1;
        }
        if (command == "popup") {
            RECT place{};
            GetWindowRect(menu, &place);
            std::printf("%ld %ld %ld %ld\n", place.left, place.top, place.right - place.left, place.bottom - place.top);
            return 0;
        }
        const int fromEnd = std::atoi(argv[2]);
        if (fromEnd < 1) return 2;
        // Up from nothing selected reaches the last entry first.
        for (int i = 0; i < fromEnd; ++i) PressKey(menu, VK_UP);
        PressKey(menu, VK_RETURN);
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
