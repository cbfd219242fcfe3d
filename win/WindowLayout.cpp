#include "WindowLayout.h"

namespace zantor {

namespace {

HFONT MessageFont(UINT dpi) {
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof metrics;
    if (SystemParametersInfoForDpi(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0, dpi))
        return CreateFontIndirectW(&metrics.lfMessageFont);
    // Windows' own message font, should the system not say.
    LOGFONTW font{};
    font.lfHeight = -MulDiv(9, static_cast<int>(dpi), 72);
    font.lfWeight = FW_NORMAL;
    font.lfCharSet = DEFAULT_CHARSET;
    font.lfQuality = CLEARTYPE_QUALITY;
    lstrcpynW(font.lfFaceName, L"Segoe UI", LF_FACESIZE);
    return CreateFontIndirectW(&font);
}

}  // namespace

// Until measured, the units of an 8-point font.
WindowLayout::WindowLayout(UINT dpi, bool narrow)
    : dpi_(dpi), narrow_(narrow), font_(MessageFont(dpi)), baseX_(MulDiv(6, dpi, 96)), baseY_(MulDiv(13, dpi, 96)) {
    // The dialog manager's own measure: the average width of the Latin
    // letters and the font's height.
    HDC screen = GetDC(nullptr);
    if (!screen) return;
    const HGDIOBJ old = SelectObject(screen, font_);
    TEXTMETRICW text{};
    SIZE letters{};
    static constexpr wchar_t kLetters[] = L"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    if (GetTextMetricsW(screen, &text) && GetTextExtentPoint32W(screen, kLetters, 52, &letters)) {
        baseX_ = (letters.cx / 26 + 1) / 2;
        baseY_ = text.tmHeight;
    }
    SelectObject(screen, old);
    ReleaseDC(nullptr, screen);
}

WindowLayout::~WindowLayout() { DeleteObject(font_); }

RECT WindowLayout::Pixels(const DialogRect& rect) const {
    const int left = X(rect.x);
    const int top = Y(rect.y);
    return {left, top, left + X(rect.width), top + Y(rect.height)};
}

SIZE WindowLayout::ClientPixels() const {
    const SIZE units = narrow_ ? kNarrowClientSize : kClientSize;
    return {X(units.cx), Y(units.cy)};
}

}  // namespace zantor
