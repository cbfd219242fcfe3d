// The command line: what is taken, what is refused before any line is set up.
#include "SimOptions.h"

#include <gtest/gtest.h>

namespace zantor::sim {
namespace {

using Outcome = ParsedCommandLine::Outcome;

// Feeds argument lists to the command-line parser and checks the outcome, the stored options and
// the error text, without starting a simulator. The lists hold the arguments alone, with no
// program name in front. Refused command lines stand in one table and are judged by a fragment of
// their message, while the tests after it take accepted ones and read back the values. The last
// tests hold the help text against the options and the device table, so that neither drifts away
// from what the parser knows.
ParsedCommandLine Parse(std::vector<std::string> args) { return ParseCommandLine(args); }

struct RefusedCase {
    std::vector<std::string> args;
    // A fragment of the message, so that the wording around it can change.
    const char* errorHas;
};

class Refused : public ::testing::TestWithParam<RefusedCase> {};

// The cases have no names of their own, so GoogleTest numbers them, and an entry put in the middle
// renumbers those after it.
TEST_P(Refused, IsAUsageErrorSayingWhy) {
    const auto parsed = Parse(GetParam().args);
    EXPECT_EQ(parsed.outcome, Outcome::UsageError);
    EXPECT_NE(parsed.error.find(GetParam().errorHas), std::string::npos) << parsed.error;
}

// Number limits are tried one step outside: 256 for a byte, 2048 for a page, 65536 for a port.
// Device names must match in case and blanks, and a clock must suit the chip: at 4.1 MHz the
// closest rate to 19200 is 4100000 / (32 * 7) = 18304 bit/s, 4.7 % off. Further down come options
// given to a family they do not apply to, and pairs that exclude or need each other, such as
// --link with --rfc2217 and --wired without it.
INSTANTIATE_TEST_SUITE_P(
    Cases, Refused,
    ::testing::Values(RefusedCase{{}, "--device NAME is required"},
                      RefusedCase{{"--device", "H8/3069F"}, "unknown device \"H8/3069F\""},
                      RefusedCase{{"--device", "h8/3052f"}, "unknown device"},
                      RefusedCase{{"--device", "H8/3048F"}, "unknown device"},
                      RefusedCase{{"--device", "H8/3069F 30MHz"}, "25 MHz at most"},
                      RefusedCase{{"--device", "H8/3069F 0MHz"}, "slowest"},
                      RefusedCase{{"--device", "H8/3069F 16.00001MHz"}, "at most 4 decimals"},
                      RefusedCase{{"--device", "H8/3069F 16 MHz"}, "at most 4 decimals"},
                      RefusedCase{{"--device", "H8/3069F 16mhz"}, "named like"},
                      RefusedCase{{"--device", "H8/3069F 4.1MHz"}, "cannot make 19200 bit/s within 4 %"},
                      RefusedCase{{"--device", "SH/7706A", "--bogus"}, "unknown argument '--bogus'"},
                      RefusedCase{{"--device", "SH/7706A", "--erase-count"}, "--erase-count needs a value"},
                      RefusedCase{{"--device", "SH/7706A", "--erase-count", "256"}, "not a number from 0 to 255"},
                      RefusedCase{{"--device", "SH/7706A", "--erase-count", "0x"}, "not a number"},
                      RefusedCase{{"--device", "SH/7706A", "--erase-count", "12k"}, "not a number"},
                      RefusedCase{{"--device", "SH/7706A", "--status-byte", "2048:0x45"}, "(page)"},
                      RefusedCase{{"--device", "SH/7706A", "--echo-change", "3"}, "not PAGE:VALUE"},
                      RefusedCase{{"--device", "H8/3052F", "--answer-burst", "0"}, "neither 'never'"},
                      RefusedCase{{"--device", "H8/3069F 20MHz", "--fail-command", "0x50"}, "not one of"},
                      RefusedCase{{"--device", "H8/3069F 20MHz", "--fail-command", "20x"}, "not one of"},
                      RefusedCase{{"--device", "H8/3069F 20MHz", "--fail-command", "3F:0x100"}, "(error code)"},
                      RefusedCase{{"--device", "H8/3069F 20MHz", "--fail-command", "0x50:0x24"}, "not one of"},
                      RefusedCase{{"--device", "SH/7706A", "--wait", "0"}, "seconds"},
                      RefusedCase{{"--device", "H8/3052F", "--nak-frame", "1"}, "does not apply to H8/3052F"},
                      RefusedCase{{"--device", "H8/3069F 25MHz", "--status-byte", "1:2"}, "does not apply"},
                      RefusedCase{{"--device", "H8/3069F 25MHz", "--accept-byte", "1"}, "does not apply"},
                      RefusedCase{{"--device", "SH/7706A", "--answer-burst", "2"}, "does not apply"},
                      RefusedCase{{"--device", "H8/3052F", "--erase-count", "5"}, "does not apply"},
                      RefusedCase{{"--device", "SH/7706A", "--pace=yes"}, "--pace takes no value"},
                      RefusedCase{{"--device", "SH/7706A", "--adapter", "FTDI"},
                                  "unknown model 'FTDI'; models: stream, whole, ftdi, ftdi-1ms, ch340, ft232h"},
                      RefusedCase{{"--device", "SH/7706A", "--adapter"}, "--adapter needs a value"},
                      RefusedCase{{"--device", "SH/7706A", "--rfc2217", "65536"}, "not a number from 0 to 65535"},
                      RefusedCase{{"--device", "SH/7706A", "--rfc2217", "-1"}, "not a number"},
                      RefusedCase{{"--device", "SH/7706A", "--rfc2217", "0", "--link", "/tmp/l"},
                                  "--link does not go with --rfc2217"},
                      RefusedCase{{"--device", "SH/7706A", "--wired", "reset=dtr,boot=rts"}, "--wired needs --rfc2217"},
                      RefusedCase{{"--device", "SH/7706A", "--rfc2217", "0", "--wired", "reset=dtr,boot=dtr"},
                                  "one line and the boot pin on the other"},
                      RefusedCase{{"--device", "SH/7706A", "--rfc2217", "0", "--wired", "reset=dtr"},
                                  "one line and the boot pin on the other"},
                      RefusedCase{{"--device", "SH/7706A", "--rfc2217", "0", "--wired", "reset=dtr,boot=cts"},
                                  "is not reset=dtr,boot=rts"},
                      RefusedCase{{"--device", "SH/7706A", "--rfc2217", "0", "--wired", "reset=dtr,boot=rts,inverse"},
                                  "is not reset=dtr,boot=rts"}));

// The same command may be written as on the wire, with 0x, or in decimal.
struct CommandCase {
    const char* text;
    uint8_t command;
};

class FailCommand : public ::testing::TestWithParam<CommandCase> {};

TEST_P(FailCommand, ReadsTheCommandByte) {
    const auto parsed = Parse({"--device", "H8/3069F 25MHz", "--fail-command", GetParam().text});
    // The options are read only after a Run outcome; a refusal stops here and shows its message.
    ASSERT_EQ(parsed.outcome, Outcome::Run) << parsed.error;
    EXPECT_EQ(parsed.options.faults.failCommand, GetParam().command);
}

// Bare digits are taken as on the wire where that names a command: "20" is 0x20, not decimal 20,
// and "11" is 0x11, not 0x0B. "32" and "63" are read as decimal and give 0x20 and 0x3F. A change
// to the order of these readings would alter what existing command lines mean.
INSTANTIATE_TEST_SUITE_P(Spellings, FailCommand,
                         ::testing::Values(CommandCase{"3F", 0x3F}, CommandCase{"0x3F", 0x3F},
                                           CommandCase{"63", 0x3F}, CommandCase{"20", 0x20},
                                           CommandCase{"32", 0x20}, CommandCase{"06", 0x06},
                                           CommandCase{"6", 0x06}, CommandCase{"40", 0x40},
                                           CommandCase{"0x43", 0x43}, CommandCase{"11", 0x11}));

TEST(Options, FailCommandTakesAnErrorCode) {
    const auto parsed = Parse({"--device", "H8/3069F 25MHz", "--fail-command", "3F:0x24"});
    ASSERT_EQ(parsed.outcome, Outcome::Run) << parsed.error;
    EXPECT_EQ(parsed.options.faults.failCommand, 0x3F);
    EXPECT_EQ(parsed.options.faults.failCode, 0x24);
    // Without a code the field stays empty and is not filled with a default, so the simulator can
    // tell a plain refusal from one with a chosen code.
    EXPECT_EQ(Parse({"--device", "H8/3069F 25MHz", "--fail-command", "3F"}).options.faults.failCode, std::nullopt);
}

TEST(Options, TakesEveryFaultWithItsValue) {
    // Mixes the spellings on purpose: values as a separate argument or after '=', in decimal or
    // with 0x. All the options here must apply to a classic device, or the whole line would be
    // refused.
    const auto parsed =
        Parse({"--device", "H8/3052F", "--answer-burst", "never", "--burst-answer", "0xfe", "--u-answer", "7",
               "--accept-byte", "0x00", "--silent-after", "1000", "--hangup-after=0x10", "--status-byte", "5:69",
               "--status-byte", "0x7FF:0x12", "--echo-change", "2:255", "--wait", "3", "--pace", "--image", "f.bin",
               "--link", "/tmp/l", "--stats", "s.txt"});
    ASSERT_EQ(parsed.outcome, Outcome::Run) << parsed.error;
    const auto& o = parsed.options;
    EXPECT_EQ(o.device->name, "H8/3052F");
    // "never" is stored as no burst number at all. Zero cannot stand for it, since the parser
    // refuses 0 as a value.
    EXPECT_FALSE(o.faults.answerBurst.has_value());
    EXPECT_EQ(o.faults.burstAnswer, 0xFE);
    EXPECT_EQ(o.faults.uAnswer, 7);
    EXPECT_EQ(o.faults.acceptByte, 0x00);
    EXPECT_EQ(o.faults.silentAfter, 1000u);
    EXPECT_EQ(o.faults.hangupAfter, 16u);
    // A repeated --status-byte adds a page and does not replace the earlier one. 69 is read as
    // decimal, and 0x7FF is 2047, the last page that is taken.
    EXPECT_EQ(o.faults.statusByte, (std::map<unsigned, uint8_t>{{5, 69}, {2047, 0x12}}));
    EXPECT_EQ(o.faults.echoChange, (std::map<unsigned, unsigned>{{2, 255}}));
    EXPECT_EQ(o.wait, std::chrono::seconds(3));
    EXPECT_TRUE(o.pace);
    EXPECT_EQ(o.imagePath, "f.bin");
    EXPECT_EQ(o.linkPath, "/tmp/l");
    EXPECT_EQ(o.statsPath, "s.txt");
}

TEST(Options, NetworkPortOnlyWhenAsked) {
    EXPECT_FALSE(Parse({"--device", "H8/3052F"}).options.rfc2217Port.has_value());
    // Port 0 is a value of its own and must stay distinct from an option that was not given, hence
    // the optional.
    EXPECT_EQ(Parse({"--device", "H8/3052F", "--rfc2217", "0"}).options.rfc2217Port, 0);
    EXPECT_EQ(Parse({"--device", "H8/3052F", "--rfc2217=4001"}).options.rfc2217Port, 4001);
}

TEST(Options, WiringTakesEitherLineForEitherPin) {
    EXPECT_FALSE(Parse({"--device", "H8/3052F", "--rfc2217", "0"}).options.wiring.has_value());
    const struct {
        const char* text;
        ModemLines::Line reset;
        bool inverted;
    } cases[] = {{"reset=dtr,boot=rts", ModemLines::Line::Dtr, false},
                 {"boot=dtr,reset=rts", ModemLines::Line::Rts, false},
                 {"reset=rts,boot=dtr,inverted", ModemLines::Line::Rts, true}};
    for (const auto& c : cases) {
        const auto parsed = Parse({"--device", "H8/3052F", "--rfc2217", "0", "--wired", c.text});
        ASSERT_EQ(parsed.outcome, Outcome::Run) << c.text << ": " << parsed.error;
        EXPECT_EQ(parsed.options.wiring->reset, c.reset) << c.text;
        // The boot pin has to be on the other line than reset, whichever of the two is named first
        // in the text.
        EXPECT_NE(parsed.options.wiring->boot, c.reset) << c.text;
        EXPECT_EQ(parsed.options.wiring->inverted, c.inverted) << c.text;
    }
}

TEST(Options, AdapterModelByNameStreamUnlessGiven) {
    EXPECT_EQ(Parse({"--device", "H8/3052F"}).options.adapter->name, "stream");
    for (const auto& model : AdapterModels()) {
        const auto parsed = Parse({"--device", "H8/3052F", "--adapter=" + std::string(model.name)});
        ASSERT_EQ(parsed.outcome, Outcome::Run) << parsed.error;
        // Compares addresses, so the parser must point into the table that AdapterModels returns
        // and not at a copy of the entry.
        EXPECT_EQ(parsed.options.adapter, &model);
        // The blanks around the name make it match as a whole word at its place in the list;
        // without the last one, "ftdi" would also be found in "ftdi-1ms".
        EXPECT_NE(HelpText().find("  " + std::string(model.name) + " "), std::string::npos) << model.name;
    }
}

// The decimals must reach clockHz without rounding, 24.576 MHz as 24576000. The multipliers do not
// rise with the clock, 14.7456 MHz having 6 and 24.576 MHz having 3, so they are written out here;
// FamilyJob uses the same two pairs.
TEST(Options, AnH8_3069FAtAClockOfItsOwn) {
    const struct {
        const char* name;
        uint32_t clockHz;
        int multiplier;
    } cases[] = {
        {"H8/3069F 24.576MHz", 24576000, 3},
        {"H8/3069F 14.7456MHz", 14745600, 6},
        {"H8/3069F 10MHz", 10000000, 2},
        {"H8/3069F 2.4576MHz", 2457600, 2},
    };
    for (const auto& c : cases) {
        const auto parsed = Parse({"--device", c.name});
        ASSERT_EQ(parsed.outcome, Outcome::Run) << c.name << ": " << parsed.error;
        EXPECT_EQ(parsed.options.device->name, c.name);
        EXPECT_EQ(parsed.options.device->family, Family::Inquiry) << c.name;
        EXPECT_EQ(parsed.options.device->clockHz, c.clockHz) << c.name;
        EXPECT_EQ(parsed.options.device->rateMultiplier, c.multiplier) << c.name;
        // Even the slowest clock here can make this rate: 2457600 / (32 * 4) is exactly 19200.
        EXPECT_EQ(parsed.options.device->openingRate, 19200) << c.name;
    }
}

TEST(Options, InquiryAndMonitorFaults) {
    // Inquiry and monitor options are parsed separately, because an option that does not apply to
    // the device's family makes the command line a usage error.
    const auto inquiry = Parse({"--device", "H8/3069F 20MHz", "--nak-frame", "end", "--program-unit", "0",
                                "--no-hd64f3069"});
    ASSERT_EQ(inquiry.outcome, Outcome::Run) << inquiry.error;
    EXPECT_TRUE(inquiry.options.faults.nakEndFrame);
    EXPECT_EQ(inquiry.options.faults.programUnit, 0);
    EXPECT_TRUE(inquiry.options.faults.withoutTargetDevice);
    EXPECT_EQ(inquiry.options.device->clockHz, 20000000u);

    const auto monitor = Parse({"--device", "SH/7706A", "--check-answer", "0x32", "--erase-count", "2"});
    ASSERT_EQ(monitor.outcome, Outcome::Run) << monitor.error;
    EXPECT_EQ(monitor.options.faults.checkAnswer, 0x32);
    EXPECT_EQ(monitor.options.faults.eraseCount, 2);
}

TEST(Options, HelpWinsAndNamesEveryFault) {
    // The device is unknown, yet asking for help must not end in a usage error.
    EXPECT_EQ(Parse({"--device", "nonsense", "--help"}).outcome, Outcome::Help);
    const std::string help = HelpText();
    // This list is kept by hand, unlike the loops over devices and adapter models, so a new option
    // has to be added here to be checked.
    for (const char* option :
         {"--answer-burst", "--burst-answer", "--burst-double-zero", "--u-answer", "--check-answer", "--accept-byte",
          "--silent-after", "--hangup-after", "--status-byte", "--echo-change", "--nak-frame", "--fail-command",
          "--program-unit", "--erase-count", "--no-hd64f3069", "--pace", "--wait", "--link", "--image", "--stats",
          "--adapter", "--rfc2217", "--wired"})
        EXPECT_NE(help.find(option), std::string::npos) << option;
}

TEST(Options, HelpNamesEveryDeviceOnceUnderItsFamily) {
    const std::string help = HelpText();
    for (const auto& device : Devices()) {
        const std::string quoted = "\"" + std::string(device.name) + "\"";
        const auto at = help.find(quoted);
        ASSERT_NE(at, std::string::npos) << quoted;
        EXPECT_EQ(help.find(quoted, at + 1), std::string::npos) << quoted << " twice";
        // The first description after the name is its own family's.
        const std::pair<Family, const char*> descriptions[] = {{Family::Classic, "classic boot mode:"},
                                                               {Family::Inquiry, "inquiry/selection boot mode:"},
                                                               {Family::Monitor, "monitor mode at"}};
        // npos is the largest size_t, so the first hit is always smaller, and a text that is not
        // found can never count as nearest. With hits at 300 and 900 the family at 300 wins,
        // whatever the order of the table.
        std::size_t nearest = std::string::npos;
        Family nearestFamily{};
        for (const auto& [family, text] : descriptions) {
            if (help.find(text, at) < nearest) {
                nearest = help.find(text, at);
                nearestFamily = family;
            }
        }
        EXPECT_EQ(nearestFamily, device.family) << quoted;
    }
}

}  // namespace
}  // namespace zantor::sim
