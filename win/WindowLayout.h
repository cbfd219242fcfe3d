// Where the controls go, in dialog units of the system's message font at
// the window's DPI: the layout grows with the font and the screen.
#pragma once

#include <windows.h>

namespace zantor {

struct DialogRect {
    int x, y, width, height;
};

// As in the Qt window: status line, bar, then device, port, Write and Quit
// in one row.
// The port box shows "/dev/ttyUSB0" or "\\.\COM12" whole with its arrow.
inline constexpr DialogRect kStatusLineRect{7, 7, 275, 8};
inline constexpr DialogRect kProgressBarRect{7, 19, 275, 8};
inline constexpr DialogRect kDeviceBoxRect{7, 33, 84, 14};
inline constexpr DialogRect kPortBoxRect{95, 33, 76, 14};
inline constexpr DialogRect kWriteButtonRect{178, 33, 50, 14};
inline constexpr DialogRect kQuitButtonRect{232, 33, 50, 14};
inline constexpr SIZE kClientSize{289, 54};
// How far a combo box's list drops.
inline constexpr int kListHeight = 100;

class WindowLayout {
public:
    // The message font at `dpi` and its dialog base units.
    explicit WindowLayout(UINT dpi);
    ~WindowLayout();
    WindowLayout(const WindowLayout&) = delete;
    WindowLayout& operator=(const WindowLayout&) = delete;

    UINT Dpi() const { return dpi_; }
    HFONT Font() const { return font_; }
    RECT Pixels(const DialogRect& rect) const;
    SIZE ClientPixels() const;
    int X(int units) const { return MulDiv(units, baseX_, 4); }
    int Y(int units) const { return MulDiv(units, baseY_, 8); }

private:
    UINT dpi_;
    HFONT font_;
    int baseX_;
    int baseY_;
};

}  // namespace zantor
