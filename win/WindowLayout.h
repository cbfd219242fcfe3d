// Where the controls go, in dialog units of the system's message font at
// the window's DPI: the layout grows with the font and the screen.
#pragma once

#include <windows.h>

namespace zantor {

struct DialogRect {
    int x, y, width, height;
};

// As in the Qt window: status line with the Options button at its end, bar,
// then device, port, Write and Quit in one row.
// The port box shows "/dev/ttyUSB0" or "\\.\COM12" whole with its arrow.
inline constexpr DialogRect kStatusLineRect{7, 7, 221, 8};
inline constexpr DialogRect kOptionsButtonRect{232, 5, 50, 11};
inline constexpr DialogRect kProgressBarRect{7, 19, 275, 8};
inline constexpr DialogRect kDeviceBoxRect{7, 33, 84, 14};
inline constexpr DialogRect kPortBoxRect{95, 33, 76, 14};
inline constexpr DialogRect kWriteButtonRect{178, 33, 50, 14};
inline constexpr DialogRect kQuitButtonRect{232, 33, 50, 14};
inline constexpr SIZE kClientSize{289, 54};
// For a screen too narrow for that row: Write and Quit below the boxes,
// ending where the port box ends.
inline constexpr DialogRect kNarrowStatusLineRect{7, 7, 110, 8};
inline constexpr DialogRect kNarrowOptionsButtonRect{121, 5, 50, 11};
inline constexpr DialogRect kNarrowProgressBarRect{7, 19, 164, 8};
inline constexpr DialogRect kNarrowWriteButtonRect{67, 51, 50, 14};
inline constexpr DialogRect kNarrowQuitButtonRect{121, 51, 50, 14};
inline constexpr SIZE kNarrowClientSize{178, 72};
// How far a combo box's list drops.
inline constexpr int kListHeight = 100;

class WindowLayout {
public:
    // The message font at `dpi` and its dialog base units; `narrow`: the
    // buttons below the boxes.
    explicit WindowLayout(UINT dpi, bool narrow = false);
    ~WindowLayout();
    WindowLayout(const WindowLayout&) = delete;
    WindowLayout& operator=(const WindowLayout&) = delete;

    UINT Dpi() const { return dpi_; }
    bool Narrow() const { return narrow_; }
    const DialogRect& StatusLine() const { return narrow_ ? kNarrowStatusLineRect : kStatusLineRect; }
    const DialogRect& ProgressBar() const { return narrow_ ? kNarrowProgressBarRect : kProgressBarRect; }
    const DialogRect& WriteButton() const { return narrow_ ? kNarrowWriteButtonRect : kWriteButtonRect; }
    const DialogRect& QuitButton() const { return narrow_ ? kNarrowQuitButtonRect : kQuitButtonRect; }
    const DialogRect& OptionsButton() const { return narrow_ ? kNarrowOptionsButtonRect : kOptionsButtonRect; }
    HFONT Font() const { return font_; }
    RECT Pixels(const DialogRect& rect) const;
    SIZE ClientPixels() const;
    int X(int units) const { return MulDiv(units, baseX_, 4); }
    int Y(int units) const { return MulDiv(units, baseY_, 8); }

private:
    UINT dpi_;
    bool narrow_;
    HFONT font_;
    int baseX_;
    int baseY_;
};

}  // namespace zantor
