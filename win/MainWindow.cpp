#include "MainWindow.h"

#include "AutoDevice.h"
#include "DeviceTable.h"
#include "Platform.h"
#include "PortChoices.h"
#include "ResetChoice.h"
#include "SettingsFile.h"
#include "WindowControls.h"
#include "WindowsText.h"

#include <commctrl.h>
#include <commdlg.h>
#include <shellapi.h>

#include <algorithm>
#include <climits>
#include <exception>
#include <stdexcept>

namespace zantor {

namespace {

// Wakes the window to run the steps a job posted.
constexpr UINT kRunPostedMessage = WM_APP + 1;
constexpr UINT_PTR kCloseTimer = 2;
static_assert(kCloseTimer != JobView::kRepaintTimer);

constexpr DWORD kStyle = WS_OVERLAPPEDWINDOW;
constexpr DWORD kExStyle = WS_EX_CONTROLPARENT;
// Where the Qt window first opens, in pixels at 96 DPI.
constexpr POINT kFirstPosition{186, 91};
constexpr int kBaseDpi = 96;
// Long paths (\\?\...) go up to the system's own bound.
constexpr std::size_t kPathCapacity = 32768;
// Wide enough for a diagnostic line before it wraps, in dialog units.
constexpr int kTooltipWidth = 300;

HINSTANCE Instance() { return GetModuleHandleW(nullptr); }

void RegisterWindowClass(WNDPROC procedure) {
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = procedure;
    windowClass.hInstance = Instance();
    windowClass.hIcon = LoadIconW(nullptr, IDI_APPLICATION);
    windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    windowClass.lpszClassName = kWindowClassName;
    // A second window in the same process finds the class there already.
    if (!RegisterClassExW(&windowClass) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
        throw std::runtime_error("Cannot register the window class: " + SystemErrorText(GetLastError()));
}

// The outer size that shows every control of `layout`.
SIZE FrameSize(const WindowLayout& layout) {
    const SIZE client = layout.ClientPixels();
    RECT frame{0, 0, client.cx, client.cy};
    AdjustWindowRectExForDpi(&frame, kStyle, FALSE, kExStyle, layout.Dpi());
    return {frame.right - frame.left, frame.bottom - frame.top};
}

// A size scaled with the DPI can fall short of the layout's, whose font does
// not grow in proportion; the user's own larger size is kept.
SIZE AtLeast(SIZE size, SIZE least) { return {std::max(size.cx, least.cx), std::max(size.cy, least.cy)}; }

// The size of the work area of the monitor at `point`, given at 96 DPI.
SIZE WorkArea(POINT point, UINT dpi) {
    const POINT at{MulDiv(point.x, dpi, kBaseDpi), MulDiv(point.y, dpi, kBaseDpi)};
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    if (!GetMonitorInfoW(MonitorFromPoint(at, MONITOR_DEFAULTTONEAREST), &monitor)) return {LONG_MAX, LONG_MAX};
    return {monitor.rcWork.right - monitor.rcWork.left, monitor.rcWork.bottom - monitor.rcWork.top};
}

// Whether `font` has a glyph for `character`; not every face has a check mark
// (wine's Tahoma has none, and a missing one is drawn as a box).
bool FontHas(HFONT font, wchar_t character) {
    const HDC screen = GetDC(nullptr);
    if (!screen) return false;
    const HGDIOBJ old = SelectObject(screen, font);
    WORD glyph = 0xFFFF;
    const bool found =
        GetGlyphIndicesW(screen, &character, 1, &glyph, GGI_MARK_NONEXISTING_GLYPHS) != GDI_ERROR && glyph != 0xFFFF;
    SelectObject(screen, old);
    ReleaseDC(nullptr, screen);
    return found;
}

void Place(HWND control, const RECT& rect) {
    SetWindowPos(control, nullptr, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top,
                 SWP_NOZORDER | SWP_NOACTIVATE);
}

// What the open and the save dialog share: owner, filters, the path buffer
// `file`, filled in place, and no change of folder.
OPENFILENAMEW FileDialog(HWND owner, const wchar_t* filter, std::wstring& file) {
    OPENFILENAMEW dialog{};
    dialog.lStructSize = sizeof dialog;
    dialog.hwndOwner = owner;
    dialog.lpstrFilter = filter;
    dialog.nFilterIndex = 1;
    dialog.lpstrFile = file.data();
    dialog.nMaxFile = static_cast<DWORD>(file.size());
    dialog.Flags = OFN_EXPLORER | OFN_HIDEREADONLY | OFN_NOCHANGEDIR | OFN_ENABLESIZING;
    return dialog;
}

}  // namespace

MainWindow::MainWindow(WindowOptions options) : options_(std::move(options)) {
    if (options_.folder.empty()) options_.folder = ExecutableFolder();
    INITCOMMONCONTROLSEX common{sizeof common, ICC_STANDARD_CLASSES | ICC_PROGRESS_CLASS | ICC_BAR_CLASSES};
    InitCommonControlsEx(&common);
    RegisterWindowClass(&MainWindow::WindowProcedure);
    window_ = CreateWindowExW(kExStyle, kWindowClassName, kWindowTitle, kStyle, CW_USEDEFAULT, CW_USEDEFAULT,
                              CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr, Instance(), nullptr);
    if (!window_) throw std::runtime_error("Cannot create the window: " + SystemErrorText(GetLastError()));
    CreateControls();
    view_ = std::make_unique<JobView>(
        JobControls{window_, status_, tooltip_, bar_, writeButton_, portBox_, deviceBox_});
    frontEnd_ = std::make_unique<Win32FrontEndThread>(window_, kRunPostedMessage);
    job_ = std::make_unique<WindowJob>(*frontEnd_, *view_);
    // Messages reach this object only from here on, with every member set.
    SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));

    const UINT dpi = GetDpiForWindow(window_);
    ApplyLayout(std::make_unique<WindowLayout>(dpi));
    // A large scale on a small screen: the buttons go below the boxes.
    if (FrameSize(*layout_).cx > WorkArea(kFirstPosition, dpi).cx)
        ApplyLayout(std::make_unique<WindowLayout>(dpi, true));
    const SIZE frame = FrameSize(*layout_);
    SetWindowPos(window_, nullptr, MulDiv(kFirstPosition.x, dpi, kBaseDpi), MulDiv(kFirstPosition.y, dpi, kBaseDpi),
                 frame.cx, frame.cy, SWP_NOZORDER | SWP_NOACTIVATE);
    KeepOnScreen();

    // Off the one-row window: the choice waits in the system menu.
    const HMENU systemMenu = GetSystemMenu(window_, FALSE);
    AppendMenuW(systemMenu, MF_SEPARATOR, 0, nullptr);
    AppendMenuW(systemMenu, MF_STRING, kVerifyCommand, kVerifyCaption);
    AppendMenuW(systemMenu, MF_SEPARATOR, 0, nullptr);
    for (std::size_t i = 0; i < ResetChoices().size(); ++i)
        AppendMenuW(systemMenu, MF_STRING, kResetCommand + 0x10 * i, Widen(ResetChoices()[i].label).c_str());
    SetReset(0);

    DragAcceptFiles(window_, TRUE);
    // A settings error skips the rest of the start (the command-line job),
    // but the window opens all the same.
    try {
        LoadSettings();
    } catch (const std::exception& error) {
        ReportError(error.what());
        return;
    }
    for (const std::string& argument : options_.arguments) {
        if (!argument.empty()) {
            StartWrite(argument);
            break;
        }
    }
}

MainWindow::~MainWindow() {
    job_.reset();
    if (window_) DestroyWindow(window_);
}

void MainWindow::CreateControls() {
    const auto child = [this](const wchar_t* className, const wchar_t* text, DWORD style, int id) {
        HWND control = CreateWindowExW(0, className, text, WS_CHILD | style, 0, 0, 0, 0, window_,
                                       reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), Instance(), nullptr);
        if (!control)
            throw std::runtime_error("Cannot create the window's controls: " + SystemErrorText(GetLastError()));
        return control;
    };
    // Created in the tab order, as the controls read: device, port, Write, Quit.
    deviceBox_ = child(WC_COMBOBOXW, nullptr,
                       WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWN | CBS_AUTOHSCROLL, kDeviceBoxId);
    portBox_ = child(WC_COMBOBOXW, nullptr, WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWN | CBS_AUTOHSCROLL,
                     kPortBoxId);
    writeButton_ = child(WC_BUTTONW, L"Write(&W)", WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, kWriteButtonId);
    quitButton_ = child(WC_BUTTONW, L"Quit(&Q)", WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, kQuitButtonId);
    optionsButton_ = child(WC_BUTTONW, L"Options", WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, kOptionsButtonId);
    // Texts of the job and names typed by the user: an '&' is shown as it is.
    status_ = child(WC_STATICW, nullptr, WS_VISIBLE | SS_LEFTNOWORDWRAP | SS_NOPREFIX | SS_NOTIFY, kStatusLineId);
    bar_ = child(PROGRESS_CLASSW, nullptr, 0, kProgressBarId);
    SendMessageW(bar_, PBM_SETRANGE32, 0, JobView::kBarMaximum);

    tooltip_ = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX,
                               CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, window_, nullptr,
                               Instance(), nullptr);
    if (!tooltip_) throw std::runtime_error("Cannot create the window's controls: " + SystemErrorText(GetLastError()));
    TOOLINFOW tool{};
    tool.cbSize = sizeof tool;
    tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    tool.hwnd = window_;
    tool.uId = reinterpret_cast<UINT_PTR>(status_);
    tool.lpszText = const_cast<wchar_t*>(L"");
    SendMessageW(tooltip_, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
    // Its text says what is chosen, set by ShowOptions.
    tool.uId = reinterpret_cast<UINT_PTR>(optionsButton_);
    tool.lpszText = const_cast<wchar_t*>(L"");
    SendMessageW(tooltip_, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
    // The port's whole name, asked for when shown: the pointer rests on the
    // box's edit field, a child of its own.
    COMBOBOXINFO box{};
    box.cbSize = sizeof box;
    if (GetComboBoxInfo(portBox_, &box) && box.hwndItem) {
        tool.uId = reinterpret_cast<UINT_PTR>(box.hwndItem);
        tool.lpszText = LPSTR_TEXTCALLBACKW;
        SendMessageW(tooltip_, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
    }

    SetWindowTextW(portBox_, Widen(kDefaultPort).c_str());
    for (const DeviceRow& row : WritableDevices())
        SendMessageW(deviceBox_, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Widen(row.name).c_str()));
    // Any other chip of the inquiry/selection boot mode: the user edits in its clock.
    SendMessageW(deviceBox_, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Widen(kAutoNameEntry).c_str()));
    SetWindowTextW(deviceBox_, Widen(kUnsetDevice).c_str());
    lastFocus_ = writeButton_;
}

void MainWindow::ApplyLayout(std::unique_ptr<WindowLayout> layout) {
    const WPARAM font = reinterpret_cast<WPARAM>(layout->Font());
    for (HWND control : {status_, bar_, writeButton_, quitButton_, optionsButton_, portBox_, deviceBox_})
        SendMessageW(control, WM_SETFONT, font, FALSE);
    Place(status_, layout->Pixels(layout->StatusLine()));
    Place(bar_, layout->Pixels(layout->ProgressBar()));
    Place(writeButton_, layout->Pixels(layout->WriteButton()));
    Place(quitButton_, layout->Pixels(layout->QuitButton()));
    Place(optionsButton_, layout->Pixels(layout->OptionsButton()));
    // A combo box's height is its dropped list's; its field takes the height
    // of its font, and is centred on the buttons' row.
    for (auto [box, rect] : {std::pair{deviceBox_, kDeviceBoxRect}, std::pair{portBox_, kPortBoxRect}}) {
        RECT place = layout->Pixels(rect);
        place.bottom = place.top + layout->Y(kListHeight);
        Place(box, place);
        RECT field{};
        GetWindowRect(box, &field);
        const int rowHeight = layout->Y(rect.height);
        const int shift = (rowHeight - (field.bottom - field.top)) / 2;
        OffsetRect(&place, 0, shift);
        Place(box, place);
    }
    SendMessageW(tooltip_, TTM_SETMAXTIPWIDTH, 0, layout->X(kTooltipWidth));
    // The old font goes only now that no control uses it.
    layout_ = std::move(layout);
    // Another font may lack the check mark the last one had.
    ShowOptions();
    InvalidateRect(window_, nullptr, TRUE);
}

void MainWindow::KeepOnScreen() {
    RECT place{};
    GetWindowRect(window_, &place);
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    if (!GetMonitorInfoW(MonitorFromRect(&place, MONITOR_DEFAULTTONEAREST), &monitor)) return;
    const RECT& work = monitor.rcWork;
    // Moved just far enough; a window wider than the screen shows its left.
    const auto into = [](LONG at, LONG length, LONG start, LONG end) {
        return std::max(start, std::min(at, end - length));
    };
    const LONG x = into(place.left, place.right - place.left, work.left, work.right);
    const LONG y = into(place.top, place.bottom - place.top, work.top, work.bottom);
    if (x != place.left || y != place.top)
        SetWindowPos(window_, nullptr, x, y, 0, 0, SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOSIZE);
}

void MainWindow::Show() {
    ShowWindow(window_, SW_SHOWDEFAULT);
    UpdateWindow(window_);
}

void MainWindow::CloseAfter(std::chrono::milliseconds delay) {
    SetTimer(window_, kCloseTimer, static_cast<UINT>(delay.count()), nullptr);
}

bool MainWindow::TakeNavigation(MSG& message) { return window_ && IsDialogMessageW(window_, &message); }

void MainWindow::LoadSettings() {
    settingsPath_ = SettingsPathFor(options_.folder);
    const PortAndDevice values = PrepareWindowSettings(settingsPath_);
    SetWindowTextW(portBox_, Widen(values.port).c_str());
    // A name longer than the box is read from its start: its scheme and host
    // say more than the last digits of a port number.
    COMBOBOXINFO box{};
    box.cbSize = sizeof box;
    if (GetComboBoxInfo(portBox_, &box) && box.hwndItem) {
        SendMessageW(box.hwndItem, EM_SETSEL, 0, 0);
        SendMessageW(box.hwndItem, EM_SCROLLCARET, 0, 0);
    }
    SetWindowTextW(deviceBox_, Widen(values.device).c_str());
    SetVerify(values.verify);
    SetReset(ResetChoiceIndex(values.reset));
    reportPath_ = values.report;
    ShowOptions();
}

void MainWindow::SetReset(std::size_t index) {
    reset_ = index;
    const auto last = static_cast<UINT>(kResetCommand + 0x10 * (ResetChoices().size() - 1));
    CheckMenuRadioItem(GetSystemMenu(window_, FALSE), kResetCommand, last,
                       static_cast<UINT>(kResetCommand + 0x10 * index), MF_BYCOMMAND);
    ShowOptions();
}

void MainWindow::SetVerify(bool on) {
    verify_ = on;
    CheckMenuItem(GetSystemMenu(window_, FALSE), kVerifyCommand, MF_BYCOMMAND | (on ? MF_CHECKED : MF_UNCHECKED));
    ShowOptions();
}

void MainWindow::ShowOptions() {
    // A check mark says that something is chosen; the tooltip says what.
    const bool any = verify_ || reset_ != 0 || !reportPath_.empty();
    // A bullet, which every Windows face has, where the font has no check mark.
    const bool checkMark = layout_ && FontHas(layout_->Font(), L'\u2713');
    SetWindowTextW(optionsButton_, !any ? L"Options" : checkMark ? L"Options \u2713" : L"Options \u2022");
    std::wstring tip = L"Choices for every write:\nVerify after writing: " + std::wstring(verify_ ? L"on" : L"off") +
                       L"\nDTR/RTS: " + Widen(ResetChoices()[reset_].label) +
                       L"\nReport file: " + (reportPath_.empty() ? std::wstring(L"none") : Widen(reportPath_)) +
                       L"\n(Verify and DTR/RTS also in the window menu, Alt+Space)";
    TOOLINFOW tool{};
    tool.cbSize = sizeof tool;
    tool.hwnd = window_;
    tool.uId = reinterpret_cast<UINT_PTR>(optionsButton_);
    tool.lpszText = tip.data();  // copied by the tooltip
    SendMessageW(tooltip_, TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&tool));
}

void MainWindow::ChooseReport() {
    if (!reportPath_.empty()) {
        reportPath_.clear();
        ShowOptions();
        return;
    }
    static constexpr wchar_t kFilter[] = L"JSON Lines (*.jsonl)\0*.jsonl\0All files (*.*)\0*.*\0";
    std::wstring file(kPathCapacity, L'\0');
    OPENFILENAMEW dialog = FileDialog(window_, kFilter, file);
    dialog.lpstrTitle = L"Report file";
    dialog.lpstrDefExt = L"jsonl";
    // Appended to, never replaced: an existing file is the usual choice, so
    // no question about overwriting it.
    dialog.Flags |= OFN_PATHMUSTEXIST;
    if (!GetSaveFileNameW(&dialog)) {
        if (const DWORD error = CommDlgExtendedError())
            ReportError("The save-file dialog failed (error " + std::to_string(error) + ").");
        return;
    }
    file.resize(file.find(L'\0'));
    if (file.empty()) return;
    reportPath_ = Narrow(file);
    ShowOptions();
}

void MainWindow::ShowOptionsMenu() {
    const HMENU menu = CreatePopupMenu();
    if (!menu) return;
    AppendMenuW(menu, MF_STRING | (verify_ ? MF_CHECKED : MF_UNCHECKED), kVerifyCommand, kVerifyCaption);
    AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
    for (std::size_t i = 0; i < ResetChoices().size(); ++i)
        AppendMenuW(menu, MF_STRING, kResetCommand + 0x10 * i, Widen(ResetChoices()[i].label).c_str());
    const auto last = static_cast<UINT>(kResetCommand + 0x10 * (ResetChoices().size() - 1));
    CheckMenuRadioItem(menu, kResetCommand, last, static_cast<UINT>(kResetCommand + 0x10 * reset_), MF_BYCOMMAND);
    AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
    AppendMenuW(menu, MF_STRING | (reportPath_.empty() ? MF_UNCHECKED : MF_CHECKED), kReportCommand, kReportCaption);
    RECT button{};
    GetWindowRect(optionsButton_, &button);
    const UINT command = static_cast<UINT>(TrackPopupMenu(menu, TPM_RETURNCMD | TPM_LEFTALIGN | TPM_TOPALIGN | TPM_NONOTIFY,
                                                          button.left, button.bottom, 0, window_, nullptr));
    DestroyMenu(menu);
    if (command == kReportCommand)
        ChooseReport();
    else if (command != 0)
        // The same command the system menu sends, so that both stay one.
        SendMessageW(window_, WM_SYSCOMMAND, command, 0);
}

void MainWindow::SaveSettings() {
    try {
        zantor::SaveSettings(settingsPath_,
                             {Text(portBox_), Text(deviceBox_), verify_, ResetChoices()[reset_].key, reportPath_});
    } catch (const std::exception& error) {
        ReportError(error.what());
    }
}

std::string MainWindow::Text(HWND control) const {
    std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(control)) + 1, L'\0');
    text.resize(static_cast<std::size_t>(GetWindowTextW(control, text.data(), static_cast<int>(text.size()))));
    return Narrow(text);
}

void MainWindow::WriteClicked() {
    // Alt+W reaches a hidden button too; a hidden one is no button.
    if (!IsWindowVisible(writeButton_)) return;
    // The format comes from the content: these only help to find the files.
    static constexpr wchar_t kFilter[] =
        L"Program files\0*.mot;*.s19;*.s28;*.s37;*.srec;*.hex;*.ihex;*.elf;*.abs;*.out\0"
        L"S Record File (*.mot)\0*.mot\0Intel HEX (*.hex, *.ihex)\0*.hex;*.ihex\0"
        L"ELF executable (*.elf, *.abs, *.out)\0*.elf;*.abs;*.out\0All files (*.*)\0*.*\0";
    std::wstring file = lastChoice_;
    file.resize(kPathCapacity, L'\0');
    const std::wstring folder = lastChoice_.substr(0, lastChoice_.find_last_of(L"\\/") + 1);
    OPENFILENAMEW dialog = FileDialog(window_, kFilter, file);
    dialog.lpstrInitialDir = folder.empty() ? nullptr : folder.c_str();
    dialog.lpstrDefExt = L"bin";
    // The file need not exist (no OFN_FILEMUSTEXIST): the job says so when it cannot open it.
    if (!GetOpenFileNameW(&dialog)) {
        if (const DWORD error = CommDlgExtendedError())
            ReportError("The open-file dialog failed (error " + std::to_string(error) + ").");
        return;
    }
    file.resize(file.find(L'\0'));
    if (file.empty()) return;
    lastChoice_ = file;
    StartWrite(Narrow(file));
}

void MainWindow::StartWrite(const std::string& fileName) {
    try {
        if (job_->Running()) return;
        job_->Start(fileName, Text(deviceBox_), Text(portBox_), options_.folder,
                    verify_ ? VerifyMode::Sum : VerifyMode::None, ResetChoiceSequences(reset_), reportPath_);
        // From now on, not only once the job's start has reached the window.
        if (job_->Running()) view_->SetInputsEnabled(false);
    } catch (const std::exception& error) {
        ReportError(error.what());
    }
}

void MainWindow::Dropped(HDROP drop) {
    std::wstring path;
    // The first file of a drop is written.
    if (acceptingDrops_ && DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0) > 0) {
        path.resize(DragQueryFileW(drop, 0, nullptr, 0) + 1);
        path.resize(DragQueryFileW(drop, 0, path.data(), static_cast<UINT>(path.size())));
    }
    DragFinish(drop);
    if (!path.empty()) StartWrite(Narrow(path));
}

void MainWindow::Close() {
    acceptingDrops_ = false;
    DragAcceptFiles(window_, FALSE);
    // A user must always be able to quit, so a failed save is shown and the
    // close goes on.
    SaveSettings();
    DestroyWindow(window_);
}

void MainWindow::RefreshPortChoices() {
    // Emptying the list may empty the field; what was typed stays.
    const std::wstring typed = Widen(Text(portBox_));
    SendMessageW(portBox_, CB_RESETCONTENT, 0, 0);
    int widest = 0;
    HDC screen = GetDC(portBox_);
    const HGDIOBJ old = SelectObject(screen, layout_->Font());
    for (const std::string& name : PortChoices()) {
        const std::wstring wide = Widen(name);
        SendMessageW(portBox_, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(wide.c_str()));
        SIZE extent{};
        if (GetTextExtentPoint32W(screen, wide.c_str(), static_cast<int>(wide.size()), &extent))
            widest = std::max(widest, static_cast<int>(extent.cx));
    }
    SelectObject(screen, old);
    ReleaseDC(portBox_, screen);
    // A by-id name is longer than the box: the list shows it whole.
    const int margins = layout_->X(8) + GetSystemMetricsForDpi(SM_CXVSCROLL, layout_->Dpi());
    SendMessageW(portBox_, CB_SETDROPPEDWIDTH, widest + margins, 0);
    SetWindowTextW(portBox_, typed.c_str());
}

void MainWindow::ReportError(const std::string& text) {
    MessageBoxW(window_ && IsWindowVisible(window_) ? window_ : nullptr, Widen(text).c_str(), kWindowTitle,
                MB_OK | MB_ICONERROR);
}

LRESULT CALLBACK MainWindow::WindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* self = reinterpret_cast<MainWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (!self) return DefWindowProcW(window, message, wParam, lParam);
    if (message == WM_NCDESTROY) {
        SetWindowLongPtrW(window, GWLP_USERDATA, 0);
        self->window_ = nullptr;
        return DefWindowProcW(window, message, wParam, lParam);
    }
    return self->Handle(message, wParam, lParam);
}

LRESULT MainWindow::Handle(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case kRunPostedMessage:
        frontEnd_->RunPosted();
        return 0;
    case WM_TIMER:
        KillTimer(window_, wParam);
        if (wParam == JobView::kRepaintTimer) view_->RepaintDue();
        if (wParam == kCloseTimer) Close();
        return 0;
    case WM_COMMAND:
        if (HIWORD(wParam) == BN_CLICKED && LOWORD(wParam) == kWriteButtonId) WriteClicked();
        if (HIWORD(wParam) == BN_CLICKED && LOWORD(wParam) == kQuitButtonId) Close();
        if (HIWORD(wParam) == BN_CLICKED && LOWORD(wParam) == kOptionsButtonId) ShowOptionsMenu();
        if (HIWORD(wParam) == CBN_DROPDOWN && LOWORD(wParam) == kPortBoxId) RefreshPortChoices();
        return 0;
    case WM_SYSCOMMAND:
        if ((wParam & 0xFFF0) == kVerifyCommand) {
            SetVerify(!verify_);
            return 0;
        }
        if (const WPARAM command = wParam & 0xFFF0;
            command >= kResetCommand && command < kResetCommand + 0x10 * ResetChoices().size()) {
            SetReset((command - kResetCommand) / 0x10);
            return 0;
        }
        break;
    case WM_NOTIFY: {
        auto* tip = reinterpret_cast<NMTTDISPINFOW*>(lParam);
        if (tip->hdr.hwndFrom != tooltip_ || tip->hdr.code != TTN_GETDISPINFOW) break;
        // The port's whole name, as typed or picked; kept until the next ask.
        portTip_ = Widen(Text(portBox_));
        tip->lpszText = portTip_.data();
        return 0;
    }
    case WM_DROPFILES:
        Dropped(reinterpret_cast<HDROP>(wParam));
        return 0;
    case WM_CLOSE:
        Close();
        return 0;
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    case WM_ACTIVATE:
        if (LOWORD(wParam) == WA_INACTIVE) {
            const HWND focus = GetFocus();
            if (focus && IsChild(window_, focus)) lastFocus_ = focus;
            return 0;
        }
        if (HIWORD(wParam)) break;  // minimised
        SetFocus(lastFocus_ && IsWindowVisible(lastFocus_) ? lastFocus_ : GetNextDlgTabItem(window_, nullptr, FALSE));
        return 0;
    case WM_GETDPISCALEDSIZE: {
        // Asked before WM_DPICHANGED, so that its suggested place already
        // has room for the controls.
        auto* size = reinterpret_cast<SIZE*>(lParam);
        *size = AtLeast(*size, FrameSize(WindowLayout(static_cast<UINT>(wParam), layout_->Narrow())));
        return TRUE;
    }
    case WM_DPICHANGED: {
        ApplyLayout(std::make_unique<WindowLayout>(HIWORD(wParam), layout_->Narrow()));
        const RECT* suggested = reinterpret_cast<const RECT*>(lParam);
        const SIZE size =
            AtLeast({suggested->right - suggested->left, suggested->bottom - suggested->top}, FrameSize(*layout_));
        SetWindowPos(window_, nullptr, suggested->left, suggested->top, size.cx, size.cy,
                     SWP_NOZORDER | SWP_NOACTIVATE);
        return 0;
    }
    case WM_SETTINGCHANGE:
        // The user chose another message font.
        if (wParam == SPI_SETNONCLIENTMETRICS) {
            ApplyLayout(std::make_unique<WindowLayout>(layout_->Dpi(), layout_->Narrow()));
            RECT place{};
            GetWindowRect(window_, &place);
            const SIZE size = AtLeast({place.right - place.left, place.bottom - place.top}, FrameSize(*layout_));
            SetWindowPos(window_, nullptr, 0, 0, size.cx, size.cy, SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOMOVE);
        }
        break;
    case WM_QUERYENDSESSION:
        // The system is about to end the program: keep port and device.
        SaveSettings();
        return TRUE;
    case WM_ENDSESSION:
        if (wParam) job_->End();
        return 0;
    default:
        break;
    }
    return DefWindowProcW(window_, message, wParam, lParam);
}

}  // namespace zantor
