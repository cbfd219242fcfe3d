// What a line's runs of bytes teach about it: only a line that hands bytes
// over one or a few at a time, at the wire's pace, may be slept through.
#include "ArrivalPattern.h"

#include <gtest/gtest.h>

#include <vector>

namespace zantor {
namespace {

using std::chrono::microseconds;
constexpr microseconds kByte{87};  // 115200 bit/s

struct Arrival {
    std::size_t count;
    microseconds span;
    bool midAnswer;
};

struct PatternCase {
    const char* name;
    std::vector<Arrival> runs;  // repeated until the verdict must have settled
    int repeats;
    bool streams;
};

class Arrivals : public ::testing::TestWithParam<PatternCase> {};

TEST_P(Arrivals, TeachWhetherTheLineStreams) {
    const PatternCase& c = GetParam();
    ArrivalPattern pattern;
    for (int i = 0; i < c.repeats; ++i)
        for (const Arrival& run : c.runs) pattern.Arrived(run.count, run.span, kByte, run.midAnswer);
    EXPECT_EQ(pattern.Streams(), c.streams);
}

const Arrival kByteAfterByte{1, kByte, true};

INSTANTIATE_TEST_SUITE_P(
    Lines, Arrivals,
    ::testing::Values(
        PatternCase{"ByteByByte", {kByteAfterByte}, 64, true},
        PatternCase{"NotYetSure", {kByteAfterByte}, 63, false},
        PatternCase{"AFewAtATimeFromABusyKernel", {{4, kByte * 4, true}}, 64, true},
        // The first byte of an answer comes after idle time: it proves nothing.
        PatternCase{"OneByteAnswers", {{1, kByte * 200, false}}, 500, false},
        PatternCase{"WholeAnswers", {{257, kByte * 257, false}}, 500, false},
        PatternCase{"FtdiPackets", {{62, kByte * 62, true}}, 500, false},
        PatternCase{"Ch340Packets", {{32, kByte * 32, true}}, 500, false},
        // Runs that keep coming far faster than the wire: never trusted.
        PatternCase{"HeldBackAgainAndAgain",
                    {kByteAfterByte, kByteAfterByte, kByteAfterByte, kByteAfterByte, {62, kByte, true}},
                    64, false}),
    [](const auto& info) { return std::string(info.param.name); });

// One run too fast (a busy machine catching up) is forgiven; three are not.
TEST(ArrivalPattern, UnlearnsOnlyWhenRunsKeepComingTooFast) {
    ArrivalPattern pattern;
    for (int i = 0; i < 64; ++i) pattern.Arrived(1, kByte, kByte, true);
    ASSERT_TRUE(pattern.Streams());
    pattern.Arrived(62, kByte, kByte, true);
    EXPECT_TRUE(pattern.Streams());
    for (int i = 0; i < 64; ++i) pattern.Arrived(1, kByte, kByte, true);
    pattern.Arrived(62, kByte, kByte, true);
    pattern.Arrived(62, kByte, kByte, true);
    EXPECT_TRUE(pattern.Streams()) << "a strike outlives 64 good runs";
    pattern.Arrived(62, kByte, kByte, true);
    pattern.Arrived(62, kByte, kByte, true);
    EXPECT_FALSE(pattern.Streams());
}

}  // namespace
}  // namespace zantor
