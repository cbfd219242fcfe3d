// --stats over a real pseudo-terminal: a host that takes its time before
// each answer is measured as taking that time, paced or not.
#include "SimRun.h"
#include "TestHost.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <thread>
#include <vector>

namespace zantor::simtest {
namespace {

using namespace std::chrono_literals;
using Ms = std::chrono::duration<double, std::milli>;

// -1 for a missing line or "-".
constexpr unsigned kStatsPages = 3;
// Bytes on the line: '1' and its answer, 'E' and its answer, and per page
// 258 bytes in and 257 out.
constexpr double kWireMs = (2 + 1 + kEraseAnswer + kStatsPages * (258 + 257)) * 10 * 1000.0 / kMonitorRate;
// Room for a busy machine: the host's wake-up after the answer and the
// simulator's wake-up for the next request are both outside the host's own
// measure. Pacing counted as reaction is caught by the job's time instead.
constexpr Ms kSlack{60};

struct SlowHostCase {
    const char* name;
    bool pace;
    std::chrono::milliseconds wait;
};

class SlowHost : public ::testing::TestWithParam<SlowHostCase> {};

TEST_P(SlowHost, IsMeasuredAsTakingItsWait) {
    const SlowHostCase& c = GetParam();
    SimRun sim("SH/7706A", c.pace ? std::vector<std::string>{"--pace"} : std::vector<std::string>{});
    ASSERT_FALSE(sim.LinePath().empty()) << sim.Process().Stderr();
    TestHost host;
    ASSERT_TRUE(host.Open(sim.LinePath(), kMonitorRate));
    // What the host really waited: a loaded machine oversleeps.
    std::vector<double> gaps;
    const auto waitFromNow = [&] {
        const auto from = std::chrono::steady_clock::now();
        std::this_thread::sleep_for(c.wait);
        gaps.push_back(Ms(std::chrono::steady_clock::now() - from).count());
    };
    ASSERT_EQ(host.Exchange({0x31}, 1), Bytes{0x31});
    waitFromNow();
    ASSERT_EQ(host.Exchange({0x45}, kEraseAnswer).size(), kEraseAnswer);
    for (unsigned page = 0; page < kStatsPages; ++page) {
        waitFromNow();
        host.Send({0x00, uint8_t(page)});
        host.Send(PatternPage(page));
        ASSERT_EQ(host.Receive(257).size(), 257u);
    }
    host.Close();
    ASSERT_EQ(sim.Process().WaitExit(3s), 0) << sim.Process().Stderr();

    const auto stats = sim.Stats();
    const double wait = Ms(c.wait).count();
    std::sort(gaps.begin(), gaps.end());
    const double gapMedian = (gaps[(gaps.size() - 1) / 2] + gaps[gaps.size() / 2]) / 2;
    const double gapSum = std::accumulate(gaps.begin(), gaps.end(), 0.0);
    // 'E' and every page came after an answer; '1' did not, nor did the close.
    EXPECT_EQ(Number(stats, "reactions"), 1 + kStatsPages);
    EXPECT_GE(Number(stats, "reaction_median_us") / 1000, wait);
    EXPECT_LE(Number(stats, "reaction_median_us") / 1000, gapMedian + kSlack.count());
    EXPECT_GE(Number(stats, "reaction_p99_us"), Number(stats, "reaction_median_us"));
    EXPECT_LE(Number(stats, "reaction_max_us") / 1000, gaps.back() + 500);
    // The host waited at least this long before each of them.
    EXPECT_GE(Number(stats, "reaction_sum_ms"), (1 + kStatsPages) * wait);
    EXPECT_LE(Number(stats, "reaction_sum_ms"), gapSum + gaps.size() * kSlack.count());
    EXPECT_NEAR(Number(stats, "wire_ms"), kWireMs, 0.051);
    EXPECT_GE(Number(stats, "job_ms"), Number(stats, "reaction_sum_ms"));
    if (c.pace) {
        // Pacing is wire time: counted as reaction too, the two would overlap.
        EXPECT_GE(Number(stats, "job_ms"), Number(stats, "reaction_sum_ms") + kWireMs * 0.99);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, SlowHost,
                         ::testing::Values(SlowHostCase{"Quick", false, 0ms}, SlowHostCase{"Twenty", false, 20ms},
                                           SlowHostCase{"Eighty", false, 80ms},
                                           SlowHostCase{"PacedForty", true, 40ms}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Stats, WrittenWhenTheHostNeverCame) {
    SimRun sim("H8/3052F", {"--wait", "1"});
    EXPECT_EQ(sim.Process().WaitExit(3s), 3);
    const auto stats = sim.Stats();
    EXPECT_EQ(stats.at("reactions"), "0");
    EXPECT_EQ(stats.at("job_ms"), "-");
}

TEST(Stats, WrittenWhenTheHostBrokeTheProtocol) {
    SimRun sim("SH/7706A");
    TestHost host;
    ASSERT_NO_FATAL_FAILURE(MonitorEntry(host, sim.LinePath()));
    host.Send({0x09, 0x00});  // page 2304 does not exist
    EXPECT_EQ(sim.Process().WaitExit(3s), 1);
    host.Close();
    // 'E' and the bad page frame came after answers.
    EXPECT_EQ(sim.Stats().at("reactions"), "2");
}

}  // namespace
}  // namespace zantor::simtest
