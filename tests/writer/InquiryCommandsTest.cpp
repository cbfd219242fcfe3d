#include "inquiry/InquiryCommands.h"
#include "PortOnPty.h"
#include "ScriptedChip.h"

#include <gtest/gtest.h>

namespace zantor {
namespace {

using inquiry::Explain;

using namespace std::chrono_literals;
using test::ChipStep;
using test::InquiryAnswer;
using test::PtyPair;
using test::ScriptedChip;

using InquiryTest = test::PortOnPty;

std::vector<uint8_t> Entry(const std::string& code, const std::string& name) {
    std::vector<uint8_t> entry{static_cast<uint8_t>(code.size() + name.size())};
    entry.insert(entry.end(), code.begin(), code.end());
    entry.insert(entry.end(), name.begin(), name.end());
    return entry;
}

std::vector<uint8_t> List(std::initializer_list<std::vector<uint8_t>> entries, int count = -1) {
    std::vector<uint8_t> data{static_cast<uint8_t>(count < 0 ? entries.size() : count)};
    for (const auto& e : entries) data.insert(data.end(), e.begin(), e.end());
    return data;
}

TEST_F(InquiryTest, QueryDeviceWalksTheDeviceList) {
    const struct {
        const char* what;
        std::vector<uint8_t> data;
        std::string processor;
        std::string code;
    } cases[] = {
        {"second entry fits", List({Entry("3067", "HD64F3067"), Entry("3069", "HD64F3069")}),
         "H8/3069F 25MHz", "3069"},
        {"name with a zero byte inside its entry", List({Entry("AB12", std::string("HD64F3069\0xy", 12))}),
         "H8/3069F 20MHz", "AB12"},
        {"code cut at a zero byte", List({Entry(std::string("A\0CD", 4), "HD64F3069")}), "H8/3069F 25MHz",
         "A"},
        {"longer product name", List({Entry("3069", "HD64F3069X")}), "H8/3069F 25MHz", ""},
        {"lower-case product name", List({Entry("3069", "hd64f3069")}), "H8/3069F 25MHz", ""},
        {"no entries", List({}), "H8/3069F 25MHz", ""},
        {"size byte 0", {}, "H8/3069F 25MHz", ""},
        {"count says one, the fit is second", List({Entry("3067", "HD64F3067"), Entry("3069", "HD64F3069")}, 1),
         "H8/3069F 25MHz", ""},
        {"entry longer than the data", {1, 40, '3', '0', '6', '9'}, "H8/3069F 25MHz", ""},
        {"another processor", List({Entry("3069", "HD64F3069")}), "H8/3052F", ""},
    };
    for (const auto& c : cases) {
        ScriptedChip chip(pty, {{{0x20}, InquiryAnswer(0x30, c.data)}});
        EXPECT_EQ(InquiryCommands(port, c.processor).QueryDevice(), c.code) << c.what;
        EXPECT_EQ(chip.Mismatch(), "") << c.what;
    }
}

TEST_F(InquiryTest, QueryDeviceRetriesAfterAnErrorAndRefusesABadChecksum) {
    auto answer = InquiryAnswer(0x30, List({Entry("3069", "HD64F3069")}));
    {
        ScriptedChip chip(pty, {{{0x20}, {0xA0, 0x11}}, {{0x20}, {0xA0, 0x11}}, {{0x20}, answer}});
        EXPECT_EQ(InquiryCommands(port, "H8/3069F 25MHz").QueryDevice(), "3069");
        EXPECT_EQ(chip.Mismatch(), "");
    }
    answer.back() ^= 1;
    ScriptedChip chip(pty, {{{0x20}, answer}});
    EXPECT_EQ(InquiryCommands(port, "H8/3069F 25MHz").QueryDevice(), "");
}

TEST_F(InquiryTest, QueryDeviceGivesUpAfter64TriesOrOneSilence) {
    std::vector<ChipStep> refusals(64, ChipStep{{0x20}, {0xA0, 0x11}});
    {
        ScriptedChip chip(pty, refusals);
        InquiryCommands commands(port, "H8/3069F 25MHz");
        EXPECT_EQ(commands.QueryDevice(), "");
        EXPECT_EQ(Explain(commands.Failure()), "the chip refused the device inquiry 64 times: error 0x11, checksum");
        EXPECT_EQ(chip.Mismatch(), "");
        EXPECT_TRUE(pty.Receive(1, 100ms).empty()) << "a 65th try was sent";
    }
    ScriptedChip silent(pty, {{{0x20}, {}}});
    EXPECT_EQ(InquiryCommands(port, "H8/3069F 25MHz").QueryDevice(), "");
    EXPECT_TRUE(pty.Receive(1, 100ms).empty()) << "tried again after a silence";
}

TEST_F(InquiryTest, SetBitRateFramesAndTheRateSwitch) {
    const struct {
        int32_t multiplier;
        uint16_t clock;
        std::vector<uint8_t> frame;
        int32_t newRate;
        speed_t speed;
    } cases[] = {
        {6, 2500, {0x3F, 0x07, 0x04, 0x80, 0x09, 0xC4, 0x01, 0x01, 0x00, 0x67}, 115200, B115200},
        {3, 2000, {0x3F, 0x07, 0x02, 0x40, 0x07, 0xD0, 0x01, 0x01, 0x00, 0x9F}, 57600, B57600},
    };
    for (const auto& c : cases) {
        port.Close();
        ASSERT_TRUE(port.Open(pty.SlavePath(), 19200));
        ScriptedChip chip(pty, {{c.frame, {0x06}}});
        EXPECT_TRUE(InquiryCommands(port, "H8/3069F").SetBitRate(c.multiplier, c.clock));
        EXPECT_EQ(chip.Mismatch(), "");
        EXPECT_EQ(port.Rate(), c.newRate);
        const termios tio = pty.SlaveSettings();
        EXPECT_EQ(cfgetospeed(&tio), c.speed);
    }
    port.Close();
    ASSERT_TRUE(port.Open(pty.SlavePath(), 19200));
    ScriptedChip refusing(pty, {{cases[0].frame, {0xBF, 0x24}}});
    EXPECT_FALSE(InquiryCommands(port, "H8/3069F").SetBitRate(6, 2500));
    EXPECT_EQ(port.Rate(), 19200);
    refusing.Join();

    // The chip takes a rate the port cannot make (a pseudo-terminal makes
    // any above 0): going on at the old rate would only fail later as a line
    // that went away.
    port.Close();
    ASSERT_TRUE(port.Open(pty.SlavePath(), 19200));
    ScriptedChip taking(pty, {{{0x3F, 0x07, 0x00, 0x00, 0x09, 0xC4, 0x01, 0x01, 0x00, 0xEB}, {0x06}}});
    InquiryCommands chip(port, "H8/3069F");
    EXPECT_FALSE(chip.SetBitRate(0, 2500));
    EXPECT_EQ(taking.Mismatch(), "");
    EXPECT_EQ(chip.Failure().kind, inquiry::FailedAnswer::Kind::RateNotTaken);
    const std::string why = inquiry::Explain(chip.Failure());
    EXPECT_NE(why.find("(0 bit/s)"), std::string::npos) << why;
    EXPECT_EQ(port.Rate(), 19200);
}

TEST_F(InquiryTest, SelectionFramesAndAnswers) {
    {
        // 0x10 + 0x04 + "3069" = 0xE6, so the checksum is 0x1A.
        ScriptedChip chip(pty, {{{0x10, 0x04, '3', '0', '6', '9', 0x1A}, {0x06}}});
        EXPECT_TRUE(InquiryCommands(port, "").SelectDevice("3069"));
        EXPECT_EQ(chip.Mismatch(), "");
    }
    {
        ScriptedChip chip(pty, {{{0x11, 0x01, 0x00, 0xEE}, {0x91, 0x21}}});
        EXPECT_FALSE(InquiryCommands(port, "").SelectClockMode());
        EXPECT_EQ(chip.Mismatch(), "");
        EXPECT_TRUE(pty.Receive(1, 50ms).empty());
    }
    {
        // The error code after a refusal is read, so it cannot pass for the
        // next command's answer.
        ScriptedChip chip(pty, {{{0x11, 0x01, 0x00, 0xEE}, {0x91, 0x06}}, {{0x40}, {0x15}}});
        InquiryCommands commands(port, "");
        EXPECT_FALSE(commands.SelectClockMode());
        EXPECT_FALSE(commands.SendCommand(0x40));
    }
}

TEST_F(InquiryTest, InquiryAnswers) {
    const struct {
        const char* what;
        uint8_t command;
        std::vector<uint8_t> reply;
        bool ok;
    } cases[] = {
        {"clock modes", 0x21, InquiryAnswer(0x31, {2, 0, 1}), true},
        {"clock modes, bad checksum", 0x21, {0x31, 1, 0, 0}, false},
        {"clock modes, wrong response", 0x21, {0x30}, false},
        {"user area", 0x25, InquiryAnswer(0x35, {1, 0, 0, 0, 0, 0, 7, 0xFF, 0xFF}), true},
        {"user area, bad checksum not tested", 0x25, {0x35, 1, 9, 0x00}, true},
        {"user area, silent after size", 0x25, {0x35, 3, 1}, false},
    };
    for (const auto& c : cases) {
        ScriptedChip chip(pty, {{{c.command}, c.reply}});
        InquiryCommands commands(port, "");
        EXPECT_EQ(c.command == 0x21 ? commands.QueryClockMode() : commands.QueryUserArea(), c.ok) << c.what;
        EXPECT_EQ(chip.Mismatch(), "") << c.what;
    }
}

TEST_F(InquiryTest, ProgramUnit) {
    const struct {
        std::vector<uint8_t> reply;
        uint32_t unit;
    } cases[] = {
        {InquiryAnswer(0x37, {0x00, 0x80}), 128},
        {InquiryAnswer(0x37, {0x01, 0x00, 0x55}), 256},
        {InquiryAnswer(0x37, {0x00, 0x00}), 0},
        {InquiryAnswer(0x37, {0x80}), 0},
        {{0x37, 2, 0, 0x80, 0x00}, 0},  // checksum off by one
        {{0x06}, 0},
    };
    for (const auto& c : cases) {
        ScriptedChip chip(pty, {{{0x27}, c.reply}});
        EXPECT_EQ(InquiryCommands(port, "").QueryProgramUnit(), c.unit);
        chip.Join();
        pty.Receive(16, 30ms);  // leftovers of a refused answer
    }
}

// What the family says on a failed command comes from what the chip sent.
TEST_F(InquiryTest, AFailedCommandKeepsWhyItFailed) {
    const std::vector<uint8_t> rateFrame{0x3F, 0x07, 0x04, 0x80, 0x09, 0xC4, 0x01, 0x01, 0x00, 0x67};
    const std::vector<uint8_t> selectDevice{0x10, 0x04, '3', '0', '6', '9', 0x1A};
    const std::vector<uint8_t> selectClock{0x11, 0x01, 0x00, 0xEE};
    const struct {
        const char* what;
        std::vector<ChipStep> script;
        bool (*run)(InquiryCommands&);
        std::string why;
    } cases[] = {
        {"rate refused", {{rateFrame, {0xBF, 0x24}}}, [](InquiryCommands& c) { return c.SetBitRate(6, 2500); },
         "the chip refused the new bit rate: error 0x24, bit rate selection"},
        {"rate refused without a code", {{rateFrame, {0xBF}}}, [](InquiryCommands& c) { return c.SetBitRate(6, 2500); },
         "the chip refused the new bit rate (0xBF) but sent no error code within the time-out"},
        {"device selection answered NAK", {{selectDevice, {0x15, 0x00}}},
         [](InquiryCommands& c) { return c.SelectDevice("3069"); },
         "the chip answered the device selection with 0x15 (NAK) where 0x06 (ACK) was due"},
        {"clock mode selection unanswered", {{selectClock, {}}}, [](InquiryCommands& c) { return c.SelectClockMode(); },
         "no answer to the clock mode selection within the time-out"},
        {"clock mode inquiry refused", {{{0x21}, {0xA1, 0x22}}}, [](InquiryCommands& c) { return c.QueryClockMode(); },
         "the chip refused the clock mode inquiry: error 0x22, clock mode"},
        {"clock mode inquiry cut short", {{{0x21}, {0x31, 3, 1}}}, [](InquiryCommands& c) { return c.QueryClockMode(); },
         "the chip's answer to the clock mode inquiry broke off after 3 bytes (no more within the time-out)"},
        {"user area inquiry refused, unknown code", {{{0x25}, {0xA5, 0x33}}},
         [](InquiryCommands& c) { return c.QueryUserArea(); },
         "the chip refused the user area inquiry: error 0x33, a code the chip does not define"},
        {"erase refused with a code", {{{0x40}, {0xC0, 0x51}}}, [](InquiryCommands& c) { return c.SendCommand(0x40); },
         "the chip refused the erase: error 0x51, erasure"},
        {"programming answered NAK", {{{0x43}, {0x15}}}, [](InquiryCommands& c) { return c.SendCommand(0x43); },
         "the chip answered the programming with 0x15 (NAK) where 0x06 (ACK) was due"},
        {"confirmation unanswered", {{{0x06}, {}}}, [](InquiryCommands& c) { return c.SendCommand(0x06); },
         "no answer to the new bit rate confirmation within the time-out"},
        {"no HD64F3069 listed", {{{0x20}, InquiryAnswer(0x30, List({Entry("3067", "HD64F3067")}))}},
         [](InquiryCommands& c) { return !c.QueryDevice().empty(); }, "the chip's device list names no HD64F3069"},
        {"device list with a wrong checksum", {{{0x20}, {0x30, 1, 0, 0}}},
         [](InquiryCommands& c) { return !c.QueryDevice().empty(); },
         "the chip's answer to the device inquiry has a wrong checksum"},
        {"a unit of one byte", {{{0x27}, InquiryAnswer(0x37, {0x80})}},
         [](InquiryCommands& c) { return c.QueryProgramUnit() != 0; },
         "the chip answered the programming unit inquiry with 1 byte of data, too few for a unit"},
    };
    for (const auto& c : cases) {
        ScriptedChip chip(pty, c.script);
        InquiryCommands commands(port, "H8/3069F 25MHz");
        EXPECT_FALSE(c.run(commands)) << c.what;
        EXPECT_EQ(Explain(commands.Failure()), c.why) << c.what;
        EXPECT_EQ(chip.Mismatch(), "") << c.what;
        // The refusal's code was taken: nothing of it is left for the next command.
        std::string leftover;
        port.ReadAvailable(16, leftover);
        EXPECT_EQ(leftover, "") << c.what;
    }
}

TEST_F(InquiryTest, ASilentChipFailsEveryCommandWithinTheTimeout) {
    InquiryCommands commands(port, "H8/3069F 25MHz");
    EXPECT_FALSE(commands.SendCommand(0x06));
    EXPECT_FALSE(commands.SelectDevice("3069"));
    EXPECT_FALSE(commands.QueryClockMode());
    EXPECT_EQ(commands.QueryProgramUnit(), 0u);
}

}  // namespace
}  // namespace zantor
