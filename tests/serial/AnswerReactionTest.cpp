// How soon the port takes an answer, however the line hands it over: byte by
// byte as it leaves the wire, whole once its last byte would have arrived, or
// in an adapter's USB packets with or without a latency timer. The other end
// of a pseudo-terminal plays the chip and the adapter on a real clock and
// notes when it handed over an answer's last byte; the port must have it
// within a few milliseconds of that, never a guessed sleep later.
#include "PtyPair.h"
#include "SerialPort.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <thread>
#include <vector>

namespace zantor {
namespace {

using namespace std::chrono_literals;
using test::PtyPair;
using Clock = std::chrono::steady_clock;
using Ms = std::chrono::duration<double, std::milli>;

constexpr int32_t kRate = 38400;
constexpr auto kByteTime = std::chrono::microseconds(10'000'000 / kRate);
constexpr int kRounds = 5;

struct Delivery {
    const char* name;
    std::size_t request;  // bytes the host sends
    std::size_t answer;   // bytes the chip sends back once it has them all
    std::size_t packet;   // 1: each byte as it leaves the wire; 0: the answer whole
    std::chrono::milliseconds timer;  // a partial packet is held this long
};

// When each run of the answer is handed to the host, from the moment the
// request's last byte reached the chip.
std::vector<std::pair<Clock::duration, std::size_t>> HandOvers(const Delivery& d) {
    std::vector<std::pair<Clock::duration, std::size_t>> runs;
    const std::size_t size = d.packet == 0 ? d.answer : d.packet;
    for (std::size_t sent = 0; sent < d.answer;) {
        const std::size_t n = std::min(size, d.answer - sent);
        sent += n;
        const Clock::duration arrived = kByteTime * static_cast<long>(sent);
        runs.emplace_back(n == size ? arrived : arrived + d.timer, n);
    }
    return runs;
}

// Plays the chip for `rounds` requests; returns when each answer's last byte was handed over.
std::vector<Clock::time_point> PlayChip(const PtyPair& pty, const Delivery& d, int rounds) {
    std::vector<Clock::time_point> lastHandOver;
    for (int round = 0; round < rounds; ++round) {
        // The request is on the pty at once; on a wire it arrives a byte time a byte.
        const std::vector<uint8_t> first = pty.Receive(1, 3000ms);
        if (first.empty()) break;
        const Clock::time_point start = Clock::now();
        if (pty.Receive(d.request - 1, 3000ms).size() != d.request - 1) break;
        const Clock::time_point taken = start + kByteTime * static_cast<long>(d.request);
        uint8_t value = 0;
        Clock::time_point last{};
        for (const auto& [at, count] : HandOvers(d)) {
            std::this_thread::sleep_until(taken + at);
            std::vector<uint8_t> run(count);
            for (uint8_t& byte : run) byte = value++;
            last = Clock::now();
            pty.Send(run);
        }
        lastHandOver.push_back(last);
    }
    return lastHandOver;
}

class AnswerReaction : public ::testing::TestWithParam<Delivery> {};

TEST_P(AnswerReaction, IsTakenWithinMillisecondsOfItsLastByte) {
    const Delivery& d = GetParam();
    PtyPair pty;
    ASSERT_TRUE(pty.Ok());
    SerialPort port;
    port.SetReadTimeout(3000ms);
    ASSERT_TRUE(port.Open(pty.SlavePath(), kRate)) << port.LastOpenError();

    std::vector<Clock::time_point> handedOver;
    std::thread chip([&] { handedOver = PlayChip(pty, d, kRounds); });
    std::vector<Clock::time_point> taken;
    const std::vector<uint8_t> request(d.request, 0x5A);
    for (int round = 0; round < kRounds; ++round) {
        port.Write(request.data(), request.size());
        std::vector<uint8_t> answer(d.answer);
        std::size_t got = 0;
        while (got < d.answer) {
            const uint32_t n = port.ReadBytes(&answer[got], static_cast<uint32_t>(d.answer - got));
            if (n == 0) break;
            got += n;
        }
        taken.push_back(Clock::now());
        ASSERT_EQ(got, d.answer) << "round " << round;
        for (std::size_t i = 0; i < d.answer; ++i) ASSERT_EQ(answer[i], static_cast<uint8_t>(i)) << "byte " << i;
    }
    chip.join();
    ASSERT_EQ(handedOver.size(), taken.size());

    std::vector<double> reactions;
    for (std::size_t i = 0; i < taken.size(); ++i) reactions.push_back(Ms(taken[i] - handedOver[i]).count());
    std::sort(reactions.begin(), reactions.end());
    // A guessed sleep misses by a good part of the answer's wire time (here
    // tens of ms); a busy machine's wake-up costs a few.
    EXPECT_LE(reactions[reactions.size() / 2], 8.0) << d.name;
    EXPECT_LE(reactions.back(), 60.0) << d.name;
}

// A classic page: 258 bytes out, the 256-byte echo and its status byte back;
// an inquiry programming frame: 134 bytes out, one ACK back.
INSTANTIATE_TEST_SUITE_P(Lines, AnswerReaction,
                         ::testing::Values(Delivery{"PageByteByByte", 258, 257, 1, 0ms},
                                           Delivery{"PageWhole", 258, 257, 0, 0ms},
                                           Delivery{"PageInFtdiPackets", 258, 257, 62, 16ms},
                                           Delivery{"PageInCh340Packets", 258, 257, 32, 0ms},
                                           Delivery{"PageInFt232hPackets", 258, 257, 510, 16ms},
                                           Delivery{"AckAfterFrame", 134, 1, 0, 0ms}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zantor
