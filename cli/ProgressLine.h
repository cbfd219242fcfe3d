// A one-line progress bar on a terminal, redrawn in place: steps done of
// total, percent, the data rate and the time left.
#pragma once

#include "StatusText.h"

#include <chrono>
#include <cstdio>
#include <string>

namespace zantor {

class ProgressLine {
public:
    using Clock = std::chrono::steady_clock;

    // Without a terminal the line only keeps count, for a front end that
    // draws Render()'s text itself.
    explicit ProgressLine(std::FILE* terminal) : out_(terminal) {}

    // The stage tells what one step carries: a page, or a block of the
    // boot program.
    void SetStage(Status stage);
    void SetVisible(bool visible);
    void Start(int maximum);
    void SetPosition(int position);
    void Step(int step);
    void Clear();
    void Redraw();

    // The line as it would be drawn at `now`; empty when hidden.
    std::string Render(Clock::time_point now, int width) const;

private:
    void DrawThrottled();

    std::FILE* out_;
    bool visible_ = false;
    bool hasMaximum_ = false;  // the stage has said how many steps it has
    bool drawn_ = false;
    int maximum_ = 0;
    int position_ = 0;
    int bytesPerStep_ = 0;
    const char* unit_ = "steps";
    Clock::time_point started_{};
    Clock::time_point lastDraw_{};
};

}  // namespace zantor
