#include "ProgressLine.h"

#include "Platform.h"

#include <algorithm>

namespace zantor {

namespace {

constexpr auto kRedrawInterval = std::chrono::milliseconds(100);
constexpr int kBitsPerByte = 10;  // start, 8 data, stop

int TerminalWidth(std::FILE* out) {
    const int columns = TerminalColumns(out);
    return columns > 20 ? columns : 80;
}

std::string Duration(double seconds) {
    const long s = static_cast<long>(seconds + 0.5);
    char text[32];
    std::snprintf(text, sizeof text, "%ld:%02ld", s / 60, s % 60);
    return text;
}

}  // namespace

void ProgressLine::SetStage(Status stage) {
    // A new stage shows no bar until it says how many steps it has.
    hasMaximum_ = false;
    if (stage == Status::Writing || stage == Status::Verifying) {
        bytesPerStep_ = 256;
        unit_ = "pages";
    } else if (stage == Status::WritingProgramLoading) {
        bytesPerStep_ = 16;
        unit_ = "blocks";
    } else {
        bytesPerStep_ = 0;
        unit_ = "steps";
    }
}

void ProgressLine::SetVisible(bool visible) {
    if (!visible) Clear();
    visible_ = visible;
}

void ProgressLine::Start(int maximum) {
    maximum_ = maximum;
    position_ = 0;
    hasMaximum_ = true;
    started_ = Clock::now();
    Redraw();
}

void ProgressLine::SetPosition(int position) {
    position_ = position;
    DrawThrottled();
}

void ProgressLine::Step(int step) {
    position_ = std::min(position_ + step, std::max(maximum_, position_));
    // The last step always shows, however soon it follows the one before.
    if (position_ >= maximum_)
        Redraw();
    else
        DrawThrottled();
}

std::string ProgressLine::Render(Clock::time_point now, int width) const {
    if (!visible_ || !hasMaximum_) return {};
    const double elapsed = std::chrono::duration<double>(now - started_).count();
    const int shown = std::min(position_, maximum_);
    const int percent = maximum_ > 0 ? shown * 100 / maximum_ : 100;
    std::string tail = " " + std::to_string(shown) + "/" + std::to_string(maximum_) + " " + unit_ + " " +
                       std::to_string(percent) + "%";
    if (bytesPerStep_ > 0 && elapsed > 0.05 && shown > 0) {
        const double bits = shown * double(bytesPerStep_) * kBitsPerByte / elapsed;
        tail += " " + std::to_string(static_cast<long>(bits)) + " bit/s";
        tail += " " + Duration(elapsed / shown * (maximum_ - shown)) + " left";
    }
    const int barWidth = std::max(10, width - 3 - static_cast<int>(tail.size()));
    const int filled = maximum_ > 0 ? barWidth * shown / maximum_ : barWidth;
    return "[" + std::string(filled, '#') + std::string(barWidth - filled, '.') + "]" + tail;
}

void ProgressLine::Clear() {
    if (!drawn_ || !out_) return;
    std::fprintf(out_, "\r\033[K");
    std::fflush(out_);
    drawn_ = false;
}

void ProgressLine::Redraw() {
    if (!visible_ || !hasMaximum_ || !out_) return;
    lastDraw_ = Clock::now();
    std::fprintf(out_, "\r\033[K%s", Render(lastDraw_, TerminalWidth(out_)).c_str());
    std::fflush(out_);
    drawn_ = true;
}

void ProgressLine::DrawThrottled() {
    if (Clock::now() - lastDraw_ >= kRedrawInterval) Redraw();
}

}  // namespace zantor
