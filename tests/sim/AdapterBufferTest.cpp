// Which packets each adapter model makes of the chip's answers, and when it
// hands them over, from made-up wire times.
#include "AdapterBuffer.h"

#include <gtest/gtest.h>

#include <vector>

namespace zantor::sim {
namespace {

using Clock = AdapterBuffer::Clock;
using std::chrono::microseconds;

Clock::time_point At(long us) { return Clock::time_point{} + std::chrono::seconds(1) + microseconds(us); }

// An answer of `count` bytes, the first on the wire at `start`, the others
// `spacing` apart (0: not paced).
struct Answer {
    long startUs;
    std::size_t count;
    long spacingUs;
};

struct Handed {
    std::size_t bytes;
    long dueUs;
    std::size_t answersEnded;
    bool operator==(const Handed&) const = default;
};

void PrintTo(const Handed& h, std::ostream* os) { *os << h.bytes << "@" << h.dueUs << "us/" << h.answersEnded; }

struct AdapterCase {
    const char* name;
    const char* model;
    std::vector<Answer> answers;
    std::vector<Handed> handed;
};

void PrintTo(const AdapterCase& c, std::ostream* os) { *os << c.name; }

class Packets : public ::testing::TestWithParam<AdapterCase> {};

TEST_P(Packets, AreHandedOverWhenDue) {
    const auto& c = GetParam();
    const AdapterModel* model = FindAdapterModel(c.model);
    ASSERT_NE(model, nullptr);
    AdapterBuffer adapter(*model);
    uint8_t value = 0;
    for (const Answer& answer : c.answers) {
        for (std::size_t i = 0; i < answer.count; ++i)
            adapter.Take(value++, At(answer.startUs + static_cast<long>(i) * answer.spacingUs));
        adapter.EndAnswer();
    }
    std::vector<Handed> handed;
    uint8_t expected = 0;
    while (const auto due = adapter.NextDue()) {
        EXPECT_FALSE(adapter.TakeDue(*due - microseconds(1))) << "a packet went before it was due";
        const auto packet = adapter.TakeDue(*due);
        ASSERT_TRUE(packet);
        for (uint8_t byte : packet->bytes) EXPECT_EQ(byte, expected++) << "bytes in order, none lost";
        handed.push_back({packet->bytes.size(), static_cast<long>((packet->due - At(0)) / microseconds(1)),
                          packet->answerEnds.size()});
        ASSERT_LE(handed.size(), 1000u);
    }
    EXPECT_EQ(handed, c.handed);
}

// 100 us a byte unless said otherwise; 520 us is a byte at 19200 bit/s.
INSTANTIATE_TEST_SUITE_P(
    Models, Packets,
    ::testing::Values(
        AdapterCase{"StreamByteByByte", "stream", {{0, 3, 100}}, {{1, 0, 0}, {1, 100, 0}, {1, 200, 1}}},
        AdapterCase{"StreamUnpacedInOneWrite", "stream", {{0, 257, 0}}, {{257, 0, 1}}},
        AdapterCase{"WholeAtTheLastByte", "whole", {{0, 257, 100}}, {{257, 25600, 1}}},
        AdapterCase{"WholeEachAnswerOnItsOwn", "whole", {{0, 1, 100}, {100, 10, 100}}, {{1, 0, 1}, {10, 1000, 1}}},
        // The page echo: four full packets as they fill, the rest 16 ms after its first byte.
        AdapterCase{"FtdiEcho", "ftdi", {{0, 257, 100}},
                    {{62, 6100, 0}, {62, 12300, 0}, {62, 18500, 0}, {62, 24700, 0}, {9, 40800, 1}}},
        AdapterCase{"FtdiUnpacedFullPacketsAtOnce", "ftdi", {{0, 257, 0}}, {{248, 0, 0}, {9, 16000, 1}}},
        // The timer starts anew with each partial packet's first byte.
        AdapterCase{"Ftdi1msBootBlock", "ftdi-1ms", {{0, 16, 520}},
                    {{2, 1000, 0}, {2, 2040, 0}, {2, 3080, 0}, {2, 4120, 0}, {2, 5160, 0}, {2, 6200, 0},
                     {2, 7240, 0}, {2, 8280, 1}}},
        // Answers back to back share a packet; one after the timer ran out does not.
        AdapterCase{"FtdiCountThenProgress", "ftdi", {{0, 1, 100}, {100, 10, 100}}, {{11, 16000, 2}}},
        AdapterCase{"FtdiAnswersApart", "ftdi", {{0, 1, 100}, {20000, 1, 100}}, {{1, 16000, 1}, {1, 36000, 1}}},
        AdapterCase{"Ch340RestWhenTheChipStops", "ch340", {{0, 70, 100}}, {{32, 3100, 0}, {32, 6300, 0}, {6, 6900, 1}}},
        AdapterCase{"Ch340FullPacketEndsTheAnswer", "ch340", {{0, 32, 100}}, {{32, 3100, 1}}},
        // 257 bytes take longer than the timer: the timer cuts the packet.
        AdapterCase{"Ft232hTimerCutsTheEcho", "ft232h", {{0, 257, 100}}, {{160, 16000, 0}, {97, 32000, 1}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(AdapterModels, UnknownNameIsNone) {
    EXPECT_EQ(FindAdapterModel("ftdi-16ms"), nullptr);
    EXPECT_EQ(FindAdapterModel(""), nullptr);
    EXPECT_EQ(&DefaultAdapter(), FindAdapterModel("stream"));
}

}  // namespace
}  // namespace zantor::sim
