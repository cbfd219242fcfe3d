#include "JobView.h"

#include "WindowsText.h"

#include <commctrl.h>

namespace zantor {

JobView::JobView(const JobControls& controls) : JobDisplay(kBarMaximum), controls_(controls) {}

void JobView::SetStatus(const std::string& text) { SetWindowTextW(controls_.status, Widen(text).c_str()); }

void JobView::SetDetails(const std::string& text) {
    // An empty tip is never shown, which is what "no details" means.
    std::wstring wide = Widen(text);
    TOOLINFOW tool{};
    tool.cbSize = sizeof tool;
    tool.hwnd = controls_.window;
    tool.uId = reinterpret_cast<UINT_PTR>(controls_.status);
    tool.lpszText = wide.data();
    SendMessageW(controls_.tooltip, TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&tool));
}

void JobView::SetBarRange(int maximum) { SendMessageW(controls_.bar, PBM_SETRANGE32, 0, maximum); }

void JobView::SetBarPosition(int position) { SendMessageW(controls_.bar, PBM_SETPOS, position, 0); }

void JobView::SetBarVisible(bool visible) { ShowWindow(controls_.bar, visible ? SW_SHOWNA : SW_HIDE); }

void JobView::SetWriteVisible(bool visible) {
    const bool hadFocus = GetFocus() == controls_.write;
    ShowWindow(controls_.write, visible ? SW_SHOWNA : SW_HIDE);
    // A hidden control keeps the focus, and the keyboard would be dead: it
    // moves on to the next control, as in the Qt window.
    if (!visible && hadFocus) SetFocus(GetNextDlgTabItem(controls_.window, controls_.write, FALSE));
    // What was typed during a job would be saved as if it had been used.
    SetInputsEnabled(visible);
}

void JobView::SetInputsEnabled(bool enabled) {
    for (HWND input : {controls_.port, controls_.device}) {
        const HWND focus = GetFocus();
        const bool hadFocus = focus && (focus == input || IsChild(input, focus));
        EnableWindow(input, enabled);
        // A disabled control with the focus leaves the keyboard dead.
        if (!enabled && hadFocus) SetFocus(GetNextDlgTabItem(controls_.window, input, FALSE));
    }
}

void JobView::RequestRepaint(std::chrono::milliseconds delay) {
    SetTimer(controls_.window, kRepaintTimer, static_cast<UINT>(delay.count()), nullptr);
}

}  // namespace zantor
