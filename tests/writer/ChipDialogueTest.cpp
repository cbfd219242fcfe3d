#include "inquiry/ChipDialogue.h"
#include "inquiry/InquiryAnswers.h"
#include "PortOnPty.h"
#include "ScriptedChip.h"

#include <gtest/gtest.h>

namespace zantor::inquiry {
namespace {

using test::ChipStep;
using test::InquiryAnswer;
using test::ScriptedChip;
using Bytes = std::vector<uint8_t>;

struct DialogueTest : test::PortOnPty {
    DialogueTest() : PortOnPty(9600) {}
};

Bytes Ranges(std::initializer_list<std::pair<uint32_t, uint32_t>> ranges) {
    Bytes data{static_cast<uint8_t>(ranges.size())};
    for (const auto& [first, last] : ranges)
        for (uint32_t value : {first, last})
            for (int shift = 24; shift >= 0; shift -= 8) data.push_back(static_cast<uint8_t>(value >> shift));
    return data;
}

// Erase blocks come with a two-byte size.
Bytes BlockAnswer(const Bytes& data) {
    Bytes frame{0x36, static_cast<uint8_t>(data.size() >> 8), static_cast<uint8_t>(data.size())};
    frame.insert(frame.end(), data.begin(), data.end());
    unsigned sum = 0;
    for (uint8_t b : frame) sum += b;
    frame.push_back(static_cast<uint8_t>(0u - sum));
    return frame;
}

// What a chip says, and what the host is due to send it.
struct Chip {
    Bytes devices = {1, 13, 'F', '2', '3', '7', 'H', 'D', '6', '4', 'F', '2', '3', '7', '8'};
    Bytes modes = {1, 0};                              // counted: mode 0
    Bytes ratios = {2, 2, 2, 4, 2, 1, 2};              // system x2 x4, peripheral x1 x2
    Bytes frequencies = {2, 0x03, 0xE8, 0x0D, 0xAC,    // 10-35 MHz
                         0x03, 0xE8, 0x07, 0xD0};      // 10-20 MHz
    Bytes userBoot = Ranges({});
    Bytes user = Ranges({{0x0, 0x3FFFF}});
    Bytes blocks = Ranges({{0x0, 0xFFF}, {0x1000, 0x3FFFF}});
    Bytes unit = {0x00, 0x80};
};

std::vector<ChipStep> Handshake() { return {{Bytes(30, 0x00), {0x00}}, {{0x55}, {0xE6}}}; }

std::vector<ChipStep> UpToRatios(const Chip& chip) {
    auto script = Handshake();
    script.push_back({{0x20}, InquiryAnswer(0x30, chip.devices)});
    script.push_back({CommandFrame(0x10, {'F', '2', '3', '7'}), {0x06}});
    script.push_back({{0x21}, InquiryAnswer(0x31, chip.modes)});
    script.push_back({CommandFrame(0x11, {0x00}), {0x06}});
    script.push_back({{0x22}, InquiryAnswer(0x32, chip.ratios)});
    script.push_back({{0x23}, InquiryAnswer(0x33, chip.frequencies)});
    return script;
}

std::vector<ChipStep> Areas(const Chip& chip) {
    return {{{0x24}, InquiryAnswer(0x34, chip.userBoot)},
            {{0x25}, InquiryAnswer(0x35, chip.user)},
            {{0x26}, BlockAnswer(chip.blocks)},
            {{0x27}, InquiryAnswer(0x37, chip.unit)}};
}

TEST_F(DialogueTest, ChoosesRatiosAndRateFromWhatTheChipSays) {
    const struct {
        const char* what;
        uint32_t inputHz;
        Bytes ratios, frequencies;
        Bytes rateFrame;  // 3F's data
        uint32_t rate;
    } cases[] = {
        // 10 MHz: x4 = 40 is past 35, x2 = 20; peripheral x2 = 20 MHz: 57600.
        {"highest ratio inside each range", 10'000'000, {2, 2, 2, 4, 2, 1, 2},
         {2, 0x03, 0xE8, 0x0D, 0xAC, 0x03, 0xE8, 0x07, 0xD0}, {0x02, 0x40, 0x03, 0xE8, 2, 2, 2}, 57600},
        // 12.5 MHz: peripheral x2 = 25 MHz runs: 115200.
        {"25 MHz peripheral", 12'500'000, {1, 2, 1, 2}, {1, 0x03, 0xE8, 0x09, 0xC4}, {0x04, 0x80, 0x04, 0xE2, 1, 2},
         115200},
        // 40 MHz input divided by 2 and 4: /2 = 20 MHz is the highest in 5-20.
        {"divisors", 40'000'000, {1, 2, 0xFE, 0xFC}, {1, 0x01, 0xF4, 0x07, 0xD0}, {0x02, 0x40, 0x0F, 0xA0, 1, 0xFE},
         57600},
    };
    for (const auto& c : cases) {
        Chip chip;
        chip.ratios = c.ratios;
        chip.frequencies = c.frequencies;
        auto script = UpToRatios(chip);
        script.push_back({CommandFrame(0x3F, c.rateFrame), {0x06}});
        script.push_back({{0x06}, {0x06}});
        for (auto& step : Areas(chip)) script.push_back(step);
        ScriptedChip played(pty, script);
        ChipDialogue dialogue(port, c.inputHz, {});
        EXPECT_TRUE(dialogue.Run()) << c.what << ": " << dialogue.Why();
        EXPECT_EQ(played.Mismatch(), "") << c.what;
        EXPECT_EQ(dialogue.Settings().rate, c.rate) << c.what;
        EXPECT_EQ(port.Rate(), static_cast<int32_t>(c.rate)) << c.what;
        EXPECT_EQ(dialogue.Chip().unit, 128u) << c.what;
        EXPECT_EQ(dialogue.Chip().userAreas, (std::vector<AddressRange>{{0, 0x3FFFF}})) << c.what;
        EXPECT_EQ(dialogue.Chip().eraseBlocks.size(), 2u) << c.what;
        port.SetRate(9600);
    }
}

TEST_F(DialogueTest, StopsWithTheReasonBeforeAnythingIsErased) {
    const struct {
        const char* what;
        uint32_t inputHz;
        std::function<void(Chip&)> change;
        std::function<std::vector<ChipStep>(const Chip&)> script;
        Status status;
        std::string why;
    } cases[] = {
        {"two devices, none chosen", 10'000'000,
         [](Chip& c) { c.devices = {2, 8, 'A', 'A', 'A', 'A', 'N', 'a', 'm', 'e', 8, 'B', 'B', 'B', 'B', 'O', 't', 'h', 'r'}; },
         [](const Chip& c) {
             auto s = Handshake();
             s.push_back({{0x20}, InquiryAnswer(0x30, c.devices)});
             return s;
         },
         Status::SelectDeviceError, "the chip lists 2 devices (AAAA Name, BBBB Othr); choose one with --chip CODE_OR_NAME"},
        {"no ratio fits the clock", 50'000'000, [](Chip&) {},
         [](const Chip& c) { return UpToRatios(c); }, Status::SetRateClockError,
         "at 50 MHz no ratio of clock type 1 (x2, x4) runs it inside 10 MHz to 35 MHz: check the clock in the device name"},
        {"zero user areas", 10'000'000, [](Chip& c) { c.user = {0}; },
         [](const Chip& c) {
             auto s = UpToRatios(c);
             s.push_back({CommandFrame(0x3F, {0x02, 0x40, 0x03, 0xE8, 2, 2, 2}), {0x06}});
             s.push_back({{0x06}, {0x06}});
             s.push_back({{0x24}, InquiryAnswer(0x34, c.userBoot)});
             s.push_back({{0x25}, InquiryAnswer(0x35, c.user)});
             return s;
         },
         Status::QueryAreaError, "the chip's user areas are refused: it lists no area"},
        {"a unit of 0", 10'000'000, [](Chip& c) { c.unit = {0, 0}; },
         [](const Chip& c) {
             auto s = UpToRatios(c);
             s.push_back({CommandFrame(0x3F, {0x02, 0x40, 0x03, 0xE8, 2, 2, 2}), {0x06}});
             s.push_back({{0x06}, {0x06}});
             for (auto& step : Areas(c)) s.push_back(step);
             return s;
         },
         Status::QueryPageSizeError, "the chip's programming unit is refused: a unit of 0 bytes is no chip's (1 to 1024)"},
        {"bit rate refused", 10'000'000, [](Chip&) {},
         [](const Chip& c) {
             auto s = UpToRatios(c);
             s.push_back({CommandFrame(0x3F, {0x02, 0x40, 0x03, 0xE8, 2, 2, 2}), {0xBF, 0x25}});
             return s;
         },
         Status::SetRateError, "the chip refused the new bit rate: error 0x25, input frequency"},
    };
    for (const auto& c : cases) {
        Chip chip;
        c.change(chip);
        ScriptedChip played(pty, c.script(chip));
        ChipDialogue dialogue(port, c.inputHz, {});
        EXPECT_FALSE(dialogue.Run()) << c.what;
        EXPECT_EQ(played.Mismatch(), "") << c.what;
        EXPECT_EQ(dialogue.FailedStatus(), c.status) << c.what;
        EXPECT_EQ(dialogue.Why(), c.why) << c.what;
        // Nothing after the refusal: above all no erase.
        EXPECT_TRUE(pty.Receive(1, std::chrono::milliseconds(50)).empty()) << c.what;
        port.SetRate(9600);
    }
}

TEST_F(DialogueTest, ClockModeOfTheOtherLayoutIsTriedWhenRefused) {
    Chip chip;
    chip.modes = {1, 3};  // counted: mode 3; plain: modes 1 and 3
    auto script = Handshake();
    script.push_back({{0x20}, InquiryAnswer(0x30, chip.devices)});
    script.push_back({CommandFrame(0x10, {'F', '2', '3', '7'}), {0x06}});
    script.push_back({{0x21}, InquiryAnswer(0x31, chip.modes)});
    script.push_back({CommandFrame(0x11, {0x03}), {0x91, 0x22}});
    script.push_back({CommandFrame(0x11, {0x01}), {0x06}});
    script.push_back({{0x22}, {0xA2, 0x80}});
    ScriptedChip played(pty, script);
    ChipDialogue dialogue(port, 10'000'000, {});
    EXPECT_FALSE(dialogue.Run());
    EXPECT_EQ(played.Mismatch(), "");
    EXPECT_EQ(dialogue.Settings().clockMode, 1);
    EXPECT_EQ(dialogue.Chip().clockModes, (Bytes{1, 3}));
    EXPECT_EQ(dialogue.Why(), "the chip refused the multiplication ratio inquiry: error 0x80, command");
}

TEST_F(DialogueTest, ChipOptionPicksOneOfSeveralDevices) {
    Chip chip;
    chip.devices = {2, 8, 'A', 'A', 'A', 'A', 'N', 'a', 'm', 'e', 8, 'B', 'B', 'B', 'B', 'O', 't', 'h', 'r'};
    auto script = Handshake();
    script.push_back({{0x20}, InquiryAnswer(0x30, chip.devices)});
    script.push_back({CommandFrame(0x10, {'B', 'B', 'B', 'B'}), {0x90, 0x21}});
    ScriptedChip played(pty, script);
    ChipDialogue dialogue(port, 10'000'000, {"Othr", std::nullopt});
    EXPECT_FALSE(dialogue.Run());
    EXPECT_EQ(played.Mismatch(), "");
    EXPECT_EQ(dialogue.Why(), "the chip refused the device selection: error 0x21, device code");
}

TEST_F(DialogueTest, AnswerWithAWrongChecksumIsRefused) {
    Chip chip;
    auto script = Handshake();
    Bytes answer = InquiryAnswer(0x30, chip.devices);
    answer.back() ^= 0x01;
    script.push_back({{0x20}, answer});
    ScriptedChip played(pty, script);
    ChipDialogue dialogue(port, 10'000'000, {});
    EXPECT_FALSE(dialogue.Run());
    EXPECT_EQ(dialogue.FailedStatus(), Status::QueryDeviceError);
    EXPECT_EQ(dialogue.Why(), "the chip's answer to the device inquiry has a wrong checksum");
}

}  // namespace
}  // namespace zantor::inquiry
