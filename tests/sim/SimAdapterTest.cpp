// --adapter over a real pseudo-terminal: a paced SH/7706A job through each
// adapter model. The host sees no answer before the adapter may hand it
// over, and the stats count the adapter's hold apart from the host's
// reaction. Only lower bounds on time: a busy machine can make anything later.
#include "SimRun.h"
#include "TestHost.h"

#include <gtest/gtest.h>

namespace zantor::simtest {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using Us = std::chrono::duration<double, std::micro>;

constexpr double kByteUs = 10 * 1e6 / kMonitorRate;
constexpr unsigned kPages = 8;

struct AdapterCase {
    const char* model;
    double timerUs;  // 0: no latency timer
    // The earliest a page's echo can reach the host after the host sent the
    // page: byte times (the page's 258 in, then the answer's up to the first
    // hand-over) and the timer, where it runs out before a packet fills.
    double echoBytes;
    double echoTimerUs;
};

void PrintTo(const AdapterCase& c, std::ostream* os) { *os << c.model; }

class Adapter : public ::testing::TestWithParam<AdapterCase> {};

TEST_P(Adapter, HandsAnswersOverNoEarlierThanItMay) {
    const AdapterCase& c = GetParam();
    SimRun sim("SH/7706A", {"--pace", "--adapter", c.model});
    ASSERT_FALSE(sim.LinePath().empty()) << sim.Process().Stderr();
    TestHost host;
    ASSERT_TRUE(host.Open(sim.LinePath(), kMonitorRate));

    // A one-byte answer: its wire time, then the whole of the timer.
    auto sent = Clock::now();
    host.Send({0x31});
    const auto check = host.ReceiveSeen(1);
    ASSERT_EQ(check.bytes, Bytes{0x31});
    EXPECT_GE(Us(check.first - sent).count(), 2 * kByteUs + c.timerUs);

    host.Send({0x45});
    ASSERT_EQ(host.Receive(kEraseAnswer).size(), kEraseAnswer);
    for (unsigned page = 0; page < kPages; ++page) {
        const PageData data = PatternPage(page);
        sent = Clock::now();
        host.Send({0x00, uint8_t(page)});
        host.Send(data);
        const auto echo = host.ReceiveSeen(257);
        ASSERT_EQ(echo.bytes.size(), 257u) << "page " << page;
        EXPECT_TRUE(std::equal(data.begin(), data.end(), echo.bytes.begin())) << "echo of page " << page;
        EXPECT_EQ(echo.bytes.back(), 0x53);
        EXPECT_GE(Us(echo.first - sent).count(), c.echoBytes * kByteUs + c.echoTimerUs) << "page " << page;
        // The last byte is on the wire 258 + 257 byte times after the page left.
        EXPECT_GE(Us(echo.last - sent).count(), 515 * kByteUs) << "page " << page;
    }
    host.Close();
    ASSERT_EQ(sim.Process().WaitExit(5s), 0) << sim.Process().Stderr();

    const auto stats = sim.Stats();
    EXPECT_EQ(Number(stats, "reactions"), 1 + kPages);  // 'E' and every page
    // '1', the count, the rest of the erase and every echo.
    EXPECT_GE(Number(stats, "adapter_writes"), 3 + kPages);
    EXPECT_GE(Number(stats, "adapter_hold_max_us"), 0);
    if (c.timerUs > 0) {
        // The one-byte answer waited for the whole timer.
        EXPECT_GE(Number(stats, "adapter_hold_max_us"), c.timerUs);
        // Counted as reaction too, the hold would put each reaction above it.
        EXPECT_LT(Number(stats, "reaction_median_us"), Number(stats, "adapter_hold_median_us"));
    }
}

// 115200 bit/s: 87 us a byte. ftdi fills its first packet (62 bytes) before
// its 16 ms run out; ftdi-1ms and ft232h hand the first bytes over at the timer.
INSTANTIATE_TEST_SUITE_P(Models, Adapter,
                         ::testing::Values(AdapterCase{"stream", 0, 258 + 1, 0}, AdapterCase{"whole", 0, 258 + 257, 0},
                                           AdapterCase{"ftdi", 16000, 258 + 62, 0},
                                           AdapterCase{"ftdi-1ms", 1000, 258 + 1, 1000},
                                           AdapterCase{"ch340", 0, 258 + 32, 0},
                                           AdapterCase{"ft232h", 16000, 258 + 1, 16000}),
                         [](const auto& info) {
                             std::string name = info.param.model;
                             std::erase(name, '-');
                             return name;
                         });

}  // namespace
}  // namespace zantor::simtest
