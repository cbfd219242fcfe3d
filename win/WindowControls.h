// What names the window and its controls, for the window itself and for
// tools that look at it from outside (accessibility, the tests).
#pragma once

namespace zantor {

inline constexpr wchar_t kWindowClassName[] = L"ZantorWindow";
inline constexpr wchar_t kWindowTitle[] = L"Zantor v2.1";

// Not 1 and 2: Enter and Escape send IDOK and IDCANCEL, which must not
// click a button here.
enum ControlId : int {
    kWriteButtonId = 101,
    kQuitButtonId,
    kPortBoxId,
    kDeviceBoxId,
    kStatusLineId,
    kProgressBarId,
    kOptionsButtonId,
};

// The system menu's "Verify after writing": the low four bits of a system
// command are the system's own, and its commands lie from 0xF000 up.
inline constexpr unsigned kVerifyCommand = 0x0010;
inline constexpr wchar_t kVerifyCaption[] = L"Verify after writing";
// The DTR/RTS reset choices below it, one command each, 0x10 apart:
// choice i of ResetChoices() is kResetCommand + 0x10 * i.
inline constexpr unsigned kResetCommand = 0x0020;
// The Options popup's "Report file...", which names or clears the report
// file; a command of the popup alone, far above the reset choices.
inline constexpr unsigned kReportCommand = 0x0800;
inline constexpr wchar_t kReportCaption[] = L"Report file...";

}  // namespace zantor
