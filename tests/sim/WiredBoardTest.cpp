// The board's pins from the host's line changes: when the chip runs its boot
// program, its user program, or nothing.
#include "WiredBoard.h"

#include <gtest/gtest.h>

namespace zantor::sim {
namespace {

using Line = ModemLines::Line;
using Mode = WiredBoard::Mode;
using Clock = WiredBoard::Clock;
using namespace std::chrono_literals;

struct Step {
    std::chrono::microseconds at;  // since power-on
    std::optional<Line> line;      // none: both, as a port's open or close
    bool asserted;
};

// Each case replays its line changes from power-on and compares the final mode and the number of
// boot program starts. The boot count covers the whole replay, so a board that boots and is then
// reset into its user program ends in UserProgram with one boot.
TEST(WiredBoard, BootsOnlyAfterAResetOfOneMillisecondReleasedWithTheBootPinHeld) {
    // The reset line comes first, the boot line second. Here asserting a line pulls its pin, so an
    // untouched board runs its user program.
    const BoardWiring normal{Line::Dtr, Line::Rts, false};
    const BoardWiring swapped{Line::Rts, Line::Dtr, false};
    // With inverted wiring a line at rest pulls its pin: the chip sits in reset from power-on, and
    // opening the port releases both pins at once.
    const BoardWiring inverted{Line::Dtr, Line::Rts, true};
    // The limits are tested from both sides. Reset held from 10 ms to 11 ms is just long enough to
    // boot, while 999 us gives NoStart. The boot pin counts at the moment reset ends: letting it
    // go 10 ms earlier prevents the boot, 1 ms later does not.
    const struct {
        const char* what;
        BoardWiring wiring;
        std::vector<Step> steps;
        Mode mode;
        unsigned boots;
    } cases[] = {
        {"powered up, untouched", normal, {}, Mode::UserProgram, 0},
        {"inverted: held in reset from power-on", inverted, {}, Mode::Reset, 0},
        {"open raises both: held in reset", normal, {{10ms, {}, true}}, Mode::Reset, 0},
        {"open, then reset released", normal, {{10ms, {}, true}, {110ms, Line::Dtr, false}}, Mode::BootProgram, 1},
        {"boot pin released before reset ends", normal,
         {{10ms, {}, true}, {100ms, Line::Rts, false}, {110ms, Line::Dtr, false}}, Mode::UserProgram, 0},
        {"boot pin released just after: too late to count", normal,
         {{10ms, {}, true}, {110ms, Line::Dtr, false}, {111ms, Line::Rts, false}}, Mode::BootProgram, 1},
        {"pulse of 1 ms", normal, {{0ms, Line::Rts, true}, {10ms, Line::Dtr, true}, {11ms, Line::Dtr, false}},
         Mode::BootProgram, 1},
        {"pulse under 1 ms", normal,
         {{0ms, Line::Rts, true}, {10ms, Line::Dtr, true}, {10ms + 999us, Line::Dtr, false}}, Mode::NoStart, 0},
        {"lines swapped", swapped, {{10ms, Line::Dtr, true}, {20ms, Line::Rts, true}, {30ms, Line::Rts, false}},
         Mode::BootProgram, 1},
        {"lines swapped, driven as dtr/rts", swapped, {{10ms, {}, true}, {110ms, Line::Dtr, false}}, Mode::Reset, 0},
        {"inverted: open releases reset, boot pin released at once", inverted, {{10ms, {}, true}},
         Mode::UserProgram, 0},
        {"inverted recipe", inverted,
         {{10ms, {}, true}, {20ms, Line::Rts, false}, {30ms, Line::Dtr, false}, {130ms, Line::Dtr, true}},
         Mode::BootProgram, 1},
        {"normal recipe against inverted wiring", inverted,
         {{10ms, {}, true}, {130ms, Line::Dtr, false}}, Mode::Reset, 0},
        {"boot, then run", normal,
         {{10ms, {}, true}, {110ms, Line::Dtr, false}, {500ms, Line::Dtr, true}, {500ms, Line::Rts, false},
          {600ms, Line::Dtr, false}},
         Mode::UserProgram, 1},
    };
    // A fixed origin is enough, because every change carries its own time and Replay is given the
    // same origin.
    const Clock::time_point powerOn{};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ModemLines lines;
        for (const Step& step : c.steps) {
            // A step without a line changes both in one call with one time, so neither pin moves
            // ahead of the other.
            if (step.line)
                lines.Set(*step.line, step.asserted, powerOn + step.at);
            else
                lines.SetBoth(step.asserted, powerOn + step.at);
        }
        const auto state = WiredBoard::Replay(lines.Changes(), c.wiring, powerOn);
        EXPECT_EQ(state.mode, c.mode);
        EXPECT_EQ(state.boots, c.boots);
    }
}

TEST(WiredBoard, TheUserProgramStartsOnlyAfterTheBootProgramRan) {
    // The board is asked again as the changes come in. Their times are passed along, so the test
    // covers 130 ms without sleeping.
    const Clock::time_point powerOn = Clock::now();
    ModemLines lines;
    WiredBoard board({Line::Dtr, Line::Rts, false}, lines, powerOn);
    // A reset into the user program before any write is no new program.
    lines.Set(Line::Dtr, true, powerOn + 1ms);
    lines.Set(Line::Dtr, false, powerOn + 5ms);
    EXPECT_FALSE(board.UserProgramStarted());
    lines.Set(Line::Rts, true, powerOn + 6ms);
    lines.Set(Line::Dtr, true, powerOn + 7ms);
    // Reset was held from 7 ms to 20 ms with RTS asserted, which is the 13.0 ms boot entry in the
    // report.
    lines.Set(Line::Dtr, false, powerOn + 20ms);
    EXPECT_FALSE(board.UserProgramStarted());
    lines.Set(Line::Dtr, true, powerOn + 30ms);
    // Released 1 ms into the reset and long before its end at 130 ms, so this reset leads to the
    // user program, this time after a boot.
    lines.Set(Line::Rts, false, powerOn + 31ms);
    lines.Set(Line::Dtr, false, powerOn + 130ms);
    EXPECT_TRUE(board.UserProgramStarted());
    const auto report = board.Report();
    // Reset was released three times, at 5, 20 and 130 ms. Only the last two entries are compared
    // word for word.
    ASSERT_EQ(report.size(), 3u);
    EXPECT_EQ(report[1], "at 0.020 s reset released after 13.0 ms with the boot pin held: boot mode");
    EXPECT_EQ(report[2], "at 0.130 s reset released after 100.0 ms with the boot pin released: user program started");
}

}  // namespace
}  // namespace zantor::sim
