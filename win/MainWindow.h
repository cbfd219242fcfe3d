// The main window on Win32: device, port, one status line, a progress bar,
// and the three ways of naming the S-record file to write (the Write
// button's dialog, a drop, the command line). The Qt window's twin.
#pragma once

#include "JobView.h"
#include "Win32FrontEndThread.h"
#include "WindowJob.h"
#include "WindowLayout.h"

#include <windows.h>
#include <shellapi.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace zantor {

struct WindowOptions {
    // Where the boot program files lie, and the settings file unless that
    // folder is not writable, ending with '\'. Empty: the executable's folder.
    std::string folder;
    // The arguments after the program's name, UTF-8.
    std::vector<std::string> arguments;
};

class MainWindow {
public:
    // Reads the settings and starts the command line's job before the
    // window is shown; a settings error is shown and skips that job.
    explicit MainWindow(WindowOptions options);
    // Ends a running job at once (its port is closed) before the controls go.
    ~MainWindow();
    MainWindow(const MainWindow&) = delete;
    MainWindow& operator=(const MainWindow&) = delete;

    void Show();
    // Closes the window that long from now, as the Quit button does.
    void CloseAfter(std::chrono::milliseconds delay);
    // Tab, Alt+W and Alt+Q among the controls: call for every message of
    // the loop; true when it was taken.
    bool TakeNavigation(MSG& message);

private:
    static LRESULT CALLBACK WindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT Handle(UINT message, WPARAM wParam, LPARAM lParam);

    void CreateControls();
    // Sets the font and places the controls for `layout`, which it keeps.
    void ApplyLayout(std::unique_ptr<WindowLayout> layout);
    // Moves the window just far enough to be whole on its monitor's work area.
    void KeepOnScreen();
    void LoadSettings();
    void SaveSettings();
    void WriteClicked();
    void StartWrite(const std::string& fileName);
    void Dropped(HDROP drop);
    void Close();
    void RefreshPortChoices();
    // Shows `on` in the system menu and keeps it for the next job.
    void SetVerify(bool on);
    // Shows choice `index` of ResetChoices() checked and keeps it.
    void SetReset(std::size_t index);
    // The system menu's choices as a popup below the Options button, and the
    // button's mark when a choice is on.
    void ShowOptionsMenu();
    void ShowOptions();
    // "Report file...": a save dialog names the file when none is set; when
    // one is, the choice clears it.
    void ChooseReport();
    void ReportError(const std::string& text);
    std::string Text(HWND control) const;

    WindowOptions options_;
    HWND window_ = nullptr;
    HWND status_ = nullptr;
    HWND tooltip_ = nullptr;
    HWND bar_ = nullptr;
    HWND writeButton_ = nullptr;
    HWND quitButton_ = nullptr;
    HWND optionsButton_ = nullptr;
    HWND portBox_ = nullptr;
    HWND deviceBox_ = nullptr;
    std::unique_ptr<WindowLayout> layout_;
    std::string settingsPath_;
    std::string reportPath_;  // from the settings file; empty: no report
    // The dialog opens on the file confirmed the time before.
    std::wstring lastChoice_;
    // The port box's tooltip text while it is shown.
    std::wstring portTip_;
    bool acceptingDrops_ = true;
    // "Verify after writing": the H8/3069F's sum check after the last frame.
    bool verify_ = false;
    // The DTR/RTS reset choice, an index into ResetChoices(); 0: none.
    std::size_t reset_ = 0;
    // The control that had the focus when the window was last left.
    HWND lastFocus_ = nullptr;
    std::unique_ptr<JobView> view_;
    std::unique_ptr<Win32FrontEndThread> frontEnd_;
    // Last: destroyed first, while the view and the thread it posts to live.
    std::unique_ptr<WindowJob> job_;
};

}  // namespace zantor
