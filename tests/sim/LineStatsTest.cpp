// The figures of the stats file, from made-up times: which gaps count as the
// host's reactions, and what median, p99 and sum come to.
#include "Durations.h"
#include "LineLog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <optional>
#include <sstream>
#include <vector>

namespace zantor::sim {
namespace {

using std::chrono::microseconds;
using std::chrono::nanoseconds;

std::vector<long> Shuffled(long from, long to) {
    std::vector<long> values(static_cast<std::size_t>(to - from + 1));
    std::iota(values.begin(), values.end(), from);
    // A fixed, uneven order: sorting is the code's job, not the input's.
    std::reverse(values.begin(), values.end());
    std::rotate(values.begin(), values.begin() + static_cast<long>(values.size() / 3), values.end());
    return values;
}

struct DurationsCase {
    const char* name;
    std::vector<long> us;
    std::optional<nanoseconds> median;
    std::optional<nanoseconds> p99;
    nanoseconds sum;
};

class Figures : public ::testing::TestWithParam<DurationsCase> {};

TEST_P(Figures, MedianP99AndSum) {
    const auto& c = GetParam();
    Durations durations;
    for (long us : c.us) durations.Add(microseconds(us));
    EXPECT_EQ(durations.Count(), c.us.size());
    EXPECT_EQ(durations.Median(), c.median);
    EXPECT_EQ(durations.Percentile(99), c.p99);
    EXPECT_EQ(durations.Sum(), c.sum);
    if (!c.us.empty()) {
        EXPECT_EQ(durations.Max(), microseconds(*std::max_element(c.us.begin(), c.us.end())));
    }
}

constexpr nanoseconds Us(double us) { return nanoseconds(static_cast<long>(us * 1000)); }

INSTANTIATE_TEST_SUITE_P(
    Cases, Figures,
    ::testing::Values(DurationsCase{"None", {}, std::nullopt, std::nullopt, Us(0)},
                      DurationsCase{"One", {7}, Us(7), Us(7), Us(7)},
                      DurationsCase{"TwoTakeTheMean", {4, 2}, Us(3), Us(4), Us(6)},
                      DurationsCase{"ThreeTakeTheMiddle", {5, 1, 3}, Us(3), Us(5), Us(9)},
                      DurationsCase{"HalfMicrosecond", {1, 4, 2, 3}, Us(2.5), Us(4), Us(10)},
                      DurationsCase{"Repeated", {9, 1, 9, 9}, Us(9), Us(9), Us(28)},
                      // 99 % of 100 is rank 99, not 100 as a float rank could round to.
                      DurationsCase{"Hundred", Shuffled(1, 100), Us(50.5), Us(99), Us(5050)},
                      DurationsCase{"HundredAndOne", Shuffled(1, 101), Us(51), Us(100), Us(5151)},
                      DurationsCase{"TwoHundred", Shuffled(1, 200), Us(100.5), Us(198), Us(20100)},
                      DurationsCase{"OneSlowOfFifty", [] {
                                        std::vector<long> v(49, 10);
                                        v.push_back(5000);
                                        return v;
                                    }(),
                                    Us(10), Us(5000), Us(5490)}),
    [](const auto& info) { return std::string(info.param.name); });

// A script of line events at microsecond offsets: 'h' host bytes read, 'a'
// an answer written, 'A' an answer written while host bytes were in hand.
struct Event {
    char kind;
    long at;
};

struct ReactionCase {
    const char* name;
    std::vector<Event> events;
    std::vector<long> reactionsUs;  // in any order
};

LineLog::Clock::time_point LogAt(long us) { return LineLog::Clock::time_point{} + std::chrono::seconds(1) + microseconds(us); }

void Play(LineLog& log, const std::vector<Event>& events, int rate = 115200) {
    for (const Event& e : events) {
        if (e.kind == 'h') log.HostBytes(1, rate, LogAt(e.at));
        if (e.kind == 'a' || e.kind == 'A') log.Answered(1, rate, LogAt(e.at), e.kind == 'A');
    }
}

class Reactions : public ::testing::TestWithParam<ReactionCase> {};

TEST_P(Reactions, OnlyGapsAfterAnAnswerCount) {
    const auto& c = GetParam();
    LineLog log;
    Play(log, c.events);
    Durations expected;
    for (long us : c.reactionsUs) expected.Add(microseconds(us));
    EXPECT_EQ(log.Reactions().Count(), expected.Count());
    EXPECT_EQ(log.Reactions().Sum(), expected.Sum());
    EXPECT_EQ(log.Reactions().Max(), expected.Max());
    EXPECT_EQ(log.Reactions().Median(), expected.Median());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Reactions,
    ::testing::Values(
        ReactionCase{"HostAloneIsNoReaction", {{'h', 0}, {'h', 10}, {'h', 5000}}, {}},
        ReactionCase{"AnswerThenHost", {{'h', 0}, {'a', 100}, {'h', 350}}, {250}},
        ReactionCase{"RestOfTheFrameIsNot", {{'h', 0}, {'a', 100}, {'h', 300}, {'h', 900}, {'h', 2000}}, {200}},
        ReactionCase{"EveryExchange", {{'h', 0}, {'a', 10}, {'h', 30}, {'h', 40}, {'a', 50}, {'h', 1050}}, {20, 1000}},
        // An answer written in pieces: the host reacts to the last.
        ReactionCase{"LastPieceOfAnAnswer", {{'h', 0}, {'a', 100}, {'a', 200}, {'a', 400}, {'h', 450}}, {50}},
        ReactionCase{"HostAheadOfTheAnswer", {{'h', 0}, {'A', 100}, {'h', 150}}, {0}},
        ReactionCase{"AnswerBeforeTheHostBegan", {{'a', 0}, {'h', 50}}, {}},
        ReactionCase{"LastAnswerOfTheJob", {{'h', 0}, {'a', 100}}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(LineLog, WireTimeCountsEachByteAtItsRate) {
    LineLog log;
    log.HostBytes(10, 19200, LogAt(0));
    log.Answered(5, 115200, LogAt(10), false);
    log.HostBytes(3, 0, LogAt(20));  // a rate the table does not know adds no time
    // 10 bytes of 10 bits at 19200 bit/s and 5 at 115200.
    const double expected = 1e9 * (10.0 * 10 / 19200 + 5.0 * 10 / 115200);
    EXPECT_NEAR(static_cast<double>(log.WireTime().count()), expected, 1.0);
    EXPECT_EQ(log.JobTime(), microseconds(20));
}

std::map<std::string, std::string> Lines(const std::string& text) {
    std::map<std::string, std::string> lines;
    std::istringstream in(text);
    std::string name, value;
    while (in >> name >> value) lines[name] = value;
    return lines;
}

TEST(LineLog, TextGivesTheFigures) {
    LineLog log;
    // 10000 bit/s: one millisecond a byte.
    Play(log, {{'h', 0}, {'a', 1000}, {'h', 1250}, {'a', 3000}, {'h', 4250}, {'a', 6000}}, 10000);
    const auto lines = Lines(log.Text());
    EXPECT_EQ(lines.size(), 13u) << log.Text();
    EXPECT_EQ(lines.at("reactions"), "2");
    EXPECT_EQ(lines.at("reaction_median_us"), "750.0");
    EXPECT_EQ(lines.at("reaction_p99_us"), "1250.0");
    EXPECT_EQ(lines.at("reaction_max_us"), "1250.0");
    EXPECT_EQ(lines.at("reaction_sum_ms"), "1.5");
    EXPECT_EQ(lines.at("wire_ms"), "6.0");
    EXPECT_EQ(lines.at("job_ms"), "6.0");
    const double start = std::stod(lines.at("job_start_unix_s"));
    const double end = std::stod(lines.at("job_end_unix_s"));
    EXPECT_NEAR(end - start, 0.006, 2.1e-6);  // each rounded to the microsecond
}

// An adapter that held an answer back: the host reacts from the hand-over,
// and the hold is counted apart, so neither figure swallows the other.
TEST(LineLog, AdapterHoldIsNoReaction) {
    LineLog log;
    log.HostBytes(1, 10000, LogAt(0));
    // Last byte on the wire at 1000 us, held 16 ms, handed over at 17000.
    log.Answered(1, 10000, LogAt(17000), false, microseconds(16000));
    log.HandedOver();
    log.HostBytes(1, 10000, LogAt(17300));
    log.Answered(1, 10000, LogAt(18500), false, microseconds(200));
    log.HandedOver();
    log.HostBytes(1, 10000, LogAt(18600));
    EXPECT_EQ(log.Reactions().Count(), 2u);
    EXPECT_EQ(log.Reactions().Sum(), microseconds(400));
    EXPECT_EQ(log.AdapterHolds().Sum(), microseconds(16200));
    const auto lines = Lines(log.Text());
    EXPECT_EQ(lines.at("reaction_max_us"), "300.0");
    EXPECT_EQ(lines.at("adapter_writes"), "2");
    EXPECT_EQ(lines.at("adapter_hold_median_us"), "8100.0");
    EXPECT_EQ(lines.at("adapter_hold_max_us"), "16000.0");
    EXPECT_EQ(lines.at("adapter_hold_sum_ms"), "16.2");
}

TEST(LineLog, TextWithoutAHostHasNoValues) {
    const auto lines = Lines(LineLog().Text());
    EXPECT_EQ(lines.at("reactions"), "0");
    EXPECT_EQ(lines.at("reaction_median_us"), "-");
    EXPECT_EQ(lines.at("reaction_p99_us"), "-");
    EXPECT_EQ(lines.at("reaction_sum_ms"), "0.0");
    EXPECT_EQ(lines.at("wire_ms"), "0.0");
    EXPECT_EQ(lines.at("job_ms"), "-");
    EXPECT_EQ(lines.at("job_start_unix_s"), "-");
    EXPECT_EQ(lines.at("adapter_writes"), "0");
    EXPECT_EQ(lines.at("adapter_hold_max_us"), "-");
}

}  // namespace
}  // namespace zantor::sim
