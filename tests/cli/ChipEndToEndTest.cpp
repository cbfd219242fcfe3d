// "auto <clock>MHz" end to end: zantor-cli against zantor-sim playing chips
// of the inquiry/selection boot mode from the profiles in sim/profiles, over
// pseudo-terminals. Every write is compared byte for byte with the file;
// every refusal must come before the erase.
#include "CliWorkbench.h"
#include "FlashImage.h"
#include "SRecordLine.h"
#include "SRecordLoader.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <random>
#include <regex>

namespace zantor {
namespace {

using namespace std::chrono_literals;
using test::Describe;
using test::Lines;
using test::ReadWholeFile;

struct CliRun : test::CliRun {
    std::string trace;
};

// A byte sent to the chip on its own, as the trace shows it.
bool Sent(const std::string& trace, const std::string& hex) {
    return std::regex_search(trace, std::regex("-> " + hex + " +\\|"));
}

class ChipEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        // Inside the user areas of every shipped profile; one record runs over
        // a 256-byte page into the next, one starts off any unit boundary.
        WriteFile("inside.mot", {{0x2000, 2048}, {0x28F0, 64}, {0x1F013, 200}});
        // Below the H8S/2426-like chip's first user area.
        WriteFile("low.mot", {{0x0100, 64}, {0x2000, 256}});
        // Across 0x80000 and up to the last byte of 1 MB.
        WriteFile("wide.mot", {{0x0, 256}, {0x7FFC0, 128}, {0xC0000, 2048}, {0xFFF80, 128}});
    }
    std::string Path(const std::string& name) const { return bench.Path(name); }
    static std::string Profile(const std::string& name) {
        return std::string(ZANTOR_SOURCE_DIR) + "/sim/profiles/" + name + ".profile";
    }

    void WriteFile(const std::string& name, const std::vector<std::pair<uint32_t, uint32_t>>& pieces) {
        std::mt19937 random(static_cast<unsigned>(name.size()));
        std::ofstream out(Path(name), std::ios::binary);
        for (const auto& [start, size] : pieces)
            for (uint32_t at = 0; at < size; at += 32) {
                std::vector<uint8_t> record(std::min<uint32_t>(32, size - at));
                for (auto& byte : record) byte = static_cast<uint8_t>(random() % 0xFF);  // never 0xFF: every byte is data
                out << test::SRecordLine('2', start + at, record) << "\r\n";
            }
        out << test::SRecordLine('8', 0, {}) << "\r\n";
    }

    CliRun Ask(const std::string& profile, const std::vector<std::string>& cliArgs,
               const std::vector<std::string>& faults = {}) const {
        std::vector<std::string> simArgs{"--profile", Profile(profile), "--wait", "10"};
        simArgs.insert(simArgs.end(), faults.begin(), faults.end());
        test::SimChip sim = bench.StartChip(simArgs);
        std::vector<std::string> args{"-p", sim.port, "--read-timeout", "2", "--trace", Path("trace.txt")};
        args.insert(args.end(), cliArgs.begin(), cliArgs.end());
        // Braces run the job before the trace is read.
        return CliRun{bench.Run(args, {&sim, 1}), ReadWholeFile(Path("trace.txt"))};
    }

    // The flash the file should leave: its bytes, 0xFF elsewhere, as far as
    // the chip's flash goes.
    static std::string Expected(const std::string& file, std::size_t flashSize) {
        auto image = std::make_unique<FlashImage>();
        image->Reset(FlashImage::kWideReach);
        EXPECT_EQ(LoadSRecordFile(file, *image).outcome, LoadOutcome::Loaded);
        std::string bytes(image->bytes.begin(), image->bytes.end());
        bytes.resize(flashSize, '\xFF');
        return bytes;
    }
    // The simulated flash ends with the last user area, at 512 KiB at least.
    static std::size_t FlashSize(const std::string& profile) {
        return profile == "sh7058" ? 0x100000 : 0x80000;
    }

    test::CliWorkbench bench{"zantor-chip"};
};

TEST_F(ChipEndToEnd, ProfilesTimesOutcomes) {
    const struct {
        const char* profile;
        std::vector<std::string> args;
        std::string last;       // the last status line
        std::string rate;       // the rate chosen, as the trace names it; empty: none
        std::string error;      // part of standard error; empty: none expected
        bool written;           // the flash holds the file, byte for byte
        std::vector<std::string> sim = {};  // the simulated chip's faults
        bool erased = written;  // the erase command went out
    } cases[] = {
        // Two clock types at x2: 32 MHz, 115200 bit/s; the chip's own sum checked.
        {"h8s2378", {"-d", "auto 16MHz", "--verify", Path("inside.mot")}, "Write data successed.", "115200", "", true},
        // Clock modes without a count, a 256-byte unit, areas in two pieces from 0x2000.
        {"h8s2426", {"-d", "AUTO 8MHz", "--verify=read", Path("inside.mot")}, "Write data successed.", "57600", "",
         true},
        // Two devices in one list, one chosen; a divided peripheral clock (20 MHz / 2: 38400).
        {"sh7125", {"-d", "auto 20MHz", "--chip", "R5F71243", "--verify", Path("inside.mot")}, "Write data successed.",
         "38400", "", true},
        {"sh7125", {"-d", "auto 20MHz", Path("inside.mot")}, "Select device error!", "",
         "the chip lists 2 devices (7125 R5F71253, 7124 R5F71243); choose one with --chip CODE_OR_NAME", false},
        {"sh7125", {"-d", "auto 20MHz", "--chip", "7125", "--clock-mode", "3", Path("inside.mot")},
         "Select clock error!", "", "the chip refused clock mode 3 (it lists 0)", false},
        {"h8s2426", {"-d", "auto 8MHz", Path("low.mot")}, "File outside the flash!", "57600",
         "the file has data at 0x00000100-0x0000013F, outside every user area of the chip "
         "(0x00002000-0x0003FFFF, 0x00040000-0x0007FFFF); nothing was erased",
         false},
        // x2 is 40 MHz, past the range: no ratio fits, nothing past the inquiries.
        {"h8s2426", {"-d", "auto 20MHz", Path("inside.mot")}, "Set rate clock error!", "",
         "at 20 MHz no ratio of clock type 1 (x4, x2) runs it inside 16 MHz to 33 MHz", false},
        // A 16 MHz peripheral clock makes 500000 bit/s exactly.
        {"h8s2426", {"-d", "auto 8MHz", "--rate", "max", "--verify=read", Path("inside.mot")},
         "Write data successed.", "500000", "", true},
        {"h8s2426", {"-d", "auto 8MHz", "--rate", "115200", Path("inside.mot")}, "Set rate error!", "",
         "--rate 115200: a peripheral clock of 16 MHz makes it +8.5 % off, the chip takes under 4 %; nearest that "
         "pass: 57600 or 250000",
         false},
        // Rates without a Bxxxx constant: 250000 asked at 16 MHz, and the fastest at 8 MHz.
        {"h8s2426", {"-d", "auto 8MHz", "--rate", "250000", "--verify=read", Path("inside.mot")},
         "Write data successed.", "250000", "", true},
        {"h8s2426", {"-d", "auto 4MHz", "--rate", "max", "--verify", Path("inside.mot")}, "Write data successed.",
         "250000", "", true},
        // Refusals after the erase, named in words.
        {"h8s2378", {"-d", "auto 16MHz", Path("inside.mot")}, "Flush erase error!", "115200",
         "the chip refused the erase: error 0x51, erasure", false, {"--fail-command", "40"}, true},
        {"h8s2378", {"-d", "auto 16MHz", Path("inside.mot")}, "Write data failed!", "115200",
         "the chip refused the programming frame at 0x00002100: error 0x53, programming", false,
         {"--nak-frame", "3"}, true},
        {"h8s2426", {"-d", "auto 8MHz", "--verify", Path("inside.mot")}, "Verify error!", "57600",
         "verify: the chip's user area sum is 0x", false, {"--flash-corrupt", "0x2005"}, true},
        {"h8s2426", {"-d", "auto 8MHz", "--verify=read", Path("inside.mot")}, "Verify error!", "57600",
         "verify: first difference at 0x00002005", false, {"--flash-corrupt", "0x2005"}, true},
        // 1 MB of user area: the units above 512 KiB written, summed and read back.
        {"sh7058", {"-d", "auto 10MHz", "--verify", Path("wide.mot")}, "Write data successed.", "115200", "", true},
        {"sh7058", {"-d", "auto 10MHz", "--verify=read", Path("wide.mot")}, "Write data successed.", "115200", "",
         true},
        {"sh7058", {"-d", "auto 10MHz", "--verify", Path("wide.mot")}, "Verify error!", "115200",
         "verify: the chip's user area sum is 0x", false, {"--flash-corrupt", "0xC0005"}, true},
        {"sh7058", {"-d", "auto 10MHz", "--verify=read", Path("wide.mot")}, "Verify error!", "115200",
         "verify: first difference at 0x000FFF90", false, {"--flash-corrupt", "0xFFF90"}, true},
        // The same file against a chip of 512 KiB: named, and nothing erased.
        {"h8s2378", {"-d", "auto 16MHz", Path("wide.mot")}, "File outside the flash!", "115200",
         "the file has data at 0x00080000-0x0008003F, 0x000C0000-0x000C07FF, 0x000FFF80-0x000FFFFF, outside every "
         "user area of the chip (0x00000000-0x0007FFFF); nothing was erased",
         false},
        // Inside the ratios' ranges, below the chip's input range: the chip's own 3F refusal.
        {"h8s2378", {"-d", "auto 4.5MHz", Path("inside.mot")}, "Set rate error!", "",
         "the chip refused the new bit rate: error 0x25, input frequency", false},
    };
    for (const auto& c : cases) {
        const std::string what = std::string(c.profile) + " " + c.args[1];
        const CliRun run = Ask(c.profile, c.args, c.sim);
        ASSERT_FALSE(run.status.empty()) << what << ": " << Describe(run);
        EXPECT_EQ(run.status.back(), c.last) << what << ": " << Describe(run);
        EXPECT_EQ(run.exit, c.written ? 0 : 1) << what << ": " << Describe(run);
        if (!c.error.empty()) {
            EXPECT_NE(run.errors.find(c.error), std::string::npos) << what << ": " << run.errors;
        }
        if (!c.rate.empty()) {
            EXPECT_NE(run.trace.find("== rate " + c.rate + " bit/s"), std::string::npos) << what;
        }
        // The erase is the one step that cannot be undone.
        EXPECT_EQ(Sent(run.trace, "40"), c.erased) << what << ": " << Describe(run);
        EXPECT_EQ(run.SimExit(), 0) << what << ": " << run.simErrors;
        const std::string flash(run.flash.begin(), run.flash.end());
        EXPECT_EQ(flash.size(), FlashSize(c.profile)) << what;
        if (c.written) {
            EXPECT_TRUE(flash == Expected(c.args.back(), FlashSize(c.profile)))
                << what << ": the flash differs from the file";
        } else if (!c.erased) {
            EXPECT_EQ(flash.find_first_not_of('\xFF'), std::string::npos) << what << ": the flash was written";
        }
    }
}

TEST_F(ChipEndToEnd, InfoPrintsWhatTheChipSaysAndErasesNothing) {
    const CliRun run = Ask("h8s2426", {"--info", "-d", "auto 8MHz"});
    EXPECT_EQ(run.exit, 0) << Describe(run);
    const std::vector<std::string> expected = {
        "auto 8MHz",
        "Serial port checking.....",
        "device: 2426 HD64F2426 (selected)",
        "clock modes: 0 1; selected: 0",
        "clock type 1: ratios x4 x2, 16 MHz to 33 MHz; at 8 MHz: x4 = 32 MHz",
        "clock type 2: ratios x2 x1, 8 MHz to 33 MHz; at 8 MHz: x2 = 16 MHz",
        "bit rate: 57600 bit/s, -3.55 % at a peripheral clock of 16 MHz (n=0, N=8)",
        "user boot areas: none",
        "user areas: 0x00002000-0x0003FFFF (253952 bytes), 0x00040000-0x0007FFFF (262144 bytes)",
        "erase blocks: 2, first 0x00002000-0x0003FFFF, last 0x00040000-0x0007FFFF",
        "programming unit: 256 bytes",
    };
    EXPECT_EQ(run.status, expected) << Describe(run);
    EXPECT_FALSE(Sent(run.trace, "40")) << run.trace;
    EXPECT_EQ(run.SimExit(), 0) << run.simErrors;
}

// The file is read before the port opens: an auto name keeps its data above
// 0x7FFFF for the chip's areas to judge; a fixed device's image stays 512 KiB.
TEST_F(ChipEndToEnd, CheckKeepsDataAbove512KiBForAnAutoName) {
    {
        std::ofstream raw(Path("high.bin"), std::ios::binary);
        raw << std::string(300, '\x11');
    }
    const struct {
        std::vector<std::string> args;
        int exit;
        std::vector<std::string> out;  // parts of standard output
        std::string error;             // part of standard error; empty: none
    } cases[] = {
        {{"--check", Path("wide.mot"), "-d", "auto 10MHz"}, 0,
         {"range: 0x7FFC0-0x8003F 128 bytes", "range: 0xFFF80-0xFFFFF 128 bytes", "pages: 12 0,2047-2048,3072-3079,4095"},
         ""},
        {{"--check", Path("wide.mot")}, 0, {"range: 0x7FFC0-0x7FFFF 64 bytes", "pages: 2 0,2047"},
         "70 record(s) outside the 512 KiB image were skipped"},
        {{"--check", Path("high.bin"), "--address", "0xFFF00", "-d", "AUTO 20MHz"}, 0,
         {"range: 0xFFF00-0x10002B 300 bytes"}, ""},
        {{"--check", Path("high.bin"), "--address", "0xFFF00"}, 1, {"Ignore file format!"},
         "no data inside the 512 KiB image (0x00000-0x7FFFF)"},
        {{"--check", Path("wide.mot"), "-d", "auto 200MHz"}, 2, {}, "auto 200MHz"},
    };
    for (const auto& c : cases) {
        const test::CliRun run = bench.Run(c.args, {}, 10s);
        const std::string what = c.args[1] + (c.args.size() > 2 ? " " + c.args[2] + " " + c.args.back() : "");
        EXPECT_EQ(run.exit, c.exit) << what;
        const std::string out = ReadWholeFile(Path("cli.out"));
        for (const std::string& part : c.out) EXPECT_NE(out.find(part), std::string::npos) << what << ": " << out;
        if (c.error.empty()) EXPECT_EQ(run.errors, "") << what;
        else EXPECT_NE(run.errors.find(c.error), std::string::npos) << what << ": " << run.errors;
    }
}

TEST_F(ChipEndToEnd, InfoAndChipOptionsAskForAnAutoName) {
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--info", "-d", "H8/3069F 20MHz"},
          std::vector<std::string>{"-d", "H8/3069F 20MHz", "--chip", "3069", Path("inside.mot")}}) {
        std::vector<std::string> withPort{"-p", Path("no-port")};
        withPort.insert(withPort.end(), args.begin(), args.end());
        const test::CliRun run = bench.Run(withPort, {}, 10s);
        EXPECT_EQ(run.exit, 2) << args[0];
        EXPECT_NE(run.errors.find("auto <clock>MHz"), std::string::npos) << args[0];
    }
}

}  // namespace
}  // namespace zantor
