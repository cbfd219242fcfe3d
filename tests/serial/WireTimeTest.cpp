// When our bytes have left the wire: writes with no answer between them
// queue up, and an answer means all that went before has arrived.
#include "WireTime.h"

#include <gtest/gtest.h>

namespace zantor {
namespace {

using namespace std::chrono_literals;
using Clock = WireTime::Clock;

// A page frame at 115200 bit/s: 258 bytes of 86 us.
constexpr std::size_t kFrame = 258;
constexpr auto kFrameTime = 258 * 86us;

TEST(WireTime, WritesWithoutAnAnswerQueueBehindEachOther) {
    WireTime wire;
    const Clock::time_point t0 = Clock::now();
    wire.Wrote(kFrame, 115200, t0);
    wire.Wrote(kFrame, 115200, t0 + 1ms);
    EXPECT_EQ(wire.SentBy(), t0 + 2 * kFrameTime);
}

// A far end quicker than the wire answers each frame at once; the bound
// must stay one frame ahead of the clock, not one more each frame.
TEST(WireTime, AnAnswerStartsTheCountOver) {
    WireTime wire;
    Clock::time_point at = Clock::now();
    for (int frame = 0; frame < 1000; ++frame) {
        wire.Wrote(kFrame, 115200, at);
        wire.Heard();
        at += 100us;
    }
    EXPECT_EQ(wire.SentBy(), at - 100us + kFrameTime);
    // The count starts over once, not for good: the next unanswered write queues again.
    wire.Wrote(kFrame, 115200, at);
    wire.Wrote(kFrame, 115200, at);
    EXPECT_EQ(wire.SentBy(), at + 2 * kFrameTime);
}

}  // namespace
}  // namespace zantor
