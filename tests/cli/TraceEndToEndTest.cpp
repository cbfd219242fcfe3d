// zantor-cli --trace against zantor-sim: the trace file tells what went over
// the wire, so a chip that does not answer, or refuses the rate, can be seen.
#include "CliWorkbench.h"
#include "SRecordLine.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

namespace zantor {
namespace {

using namespace std::chrono_literals;
using test::ReadWholeFile;

struct TracedRun : test::CliRun {
    std::string line;                // the simulated chip's port
    std::vector<std::string> trace;  // the trace's lines after its header, without the time
};

class TraceEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        std::ofstream(Path("job.mot")) << test::SRecordLine('1', 0x0100, {1, 2, 3, 4}) << "\n"
                                      << test::SRecordLine('9', 0, {}) << "\n";
    }
    std::string Path(const std::string& name) const { return bench.Path(name); }

    // The host names `device`, the chip plays `played`.
    TracedRun Run(const std::string& device, const std::string& played, std::vector<std::string> simOptions,
                  const std::string& tracePath) {
        std::vector<std::string> simArgs{"--device", played};
        simArgs.insert(simArgs.end(), simOptions.begin(), simOptions.end());
        test::SimChip sim = bench.StartChip(simArgs);
        TracedRun run{bench.Run({"--port", sim.port, "--device", device, "--read-timeout", "1", "--trace", tracePath,
                                 Path("job.mot")},
                                {&sim, 1}, 30s),
                      sim.port, {}};
        const std::regex stamped(R"( *\d+\.\d{6} (.*))");
        std::istringstream text(ReadWholeFile(tracePath));
        for (std::string line; std::getline(text, line);) {
            std::smatch parts;
            if (line.starts_with("#")) continue;
            EXPECT_TRUE(std::regex_match(line, parts, stamped)) << line;
            if (!parts.empty()) run.trace.push_back(parts[1]);
        }
        return run;
    }

    test::CliWorkbench bench{"zantor-trace"};
};

// Where `line` is in the trace; the size when it is not.
std::size_t Find(const std::vector<std::string>& trace, const std::string& line) {
    return std::find(trace.begin(), trace.end(), line) - trace.begin();
}

std::string Shown(const std::vector<std::string>& trace) {
    std::string text;
    for (const auto& line : trace) text += "\n  " + line;
    return text;
}

TEST_F(TraceEndToEnd, NamesTheOpenTheRateAndTheBytesEachWay) {
    const struct {
        const char* what;
        const char* device;
        const char* played;
        std::vector<std::string> simOptions;
        int exit;
        std::string rateFrame;  // as the trace shows it
        std::string answer;     // the line after it
        bool rateChanged;
        std::string refusal;  // the note that explains it, right after the answer
    } cases[] = {
        {"a crystal of its own", "H8/3069F 24.576MHz", "H8/3069F 24.576MHz", {}, 0,
         "-> 3F 07 02 40 09 9A 01 01 00 D3                   |?..@......|",
         "<- 06                                              |.|", true, ""},
        // The host names the wrong crystal: 115200 bit/s is 8.5 % off at 20 MHz.
        {"a rate the chip cannot make", "H8/3069F 25MHz", "H8/3069F 20MHz", {}, 1,
         "-> 3F 07 04 80 09 C4 01 01 00 67                   |?........g|",
         "<- BF 24                                           |.$|", false,
         "== note: the chip refused the new bit rate: error 0x24, bit rate selection"},
        {"a refused rate frame", "H8/3069F 20MHz", "H8/3069F 20MHz", {"--fail-command", "3F"}, 1,
         "-> 3F 07 02 40 07 D0 01 01 00 9F                   |?..@......|",
         "<- BF 11                                           |..|", false,
         "== note: the chip refused the new bit rate: error 0x11, checksum"},
    };
    for (const auto& c : cases) {
        const TracedRun run = Run(c.device, c.played, c.simOptions, Path("trace.txt"));
        EXPECT_EQ(run.exit, c.exit) << c.what << ": " << test::Describe(run);
        EXPECT_EQ(run.SimExit(), 0) << c.what << ": " << run.simErrors;
        const auto& trace = run.trace;
        ASSERT_GE(trace.size(), 6u) << c.what << Shown(trace);
        EXPECT_EQ(trace.front(), "== open " + run.line + " at 19200 bit/s") << c.what;
        EXPECT_EQ(trace[1], "== the driver has no low-latency setting") << c.what;
        EXPECT_EQ(trace.back(), "== close") << c.what;
        // Whatever came before the host spoke is dropped first.
        EXPECT_EQ(trace[2], "== purge: bytes not yet read or sent dropped") << c.what;
        // The handshake: a zero burst of 30, the chip's 0x00, then U and its answer.
        EXPECT_EQ(trace[3], "-> 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 |................|") << c.what;
        EXPECT_EQ(trace[4], "-> 00 00 00 00 00 00 00 00 00 00 00 00 00 00       |..............|") << c.what;
        // A loaded machine may leave the chip's answer for a later look, or a later burst.
        const std::size_t answered = Find(trace, "<- 00                                              |.|");
        ASSERT_LT(answered, trace.size()) << c.what << Shown(trace);
        for (std::size_t line = 5; line < answered; ++line)
            EXPECT_TRUE(trace[line].starts_with("-> 00 00") || trace[line].starts_with("== nothing came for"))
                << c.what << Shown(trace);
        const std::size_t frame = Find(trace, c.rateFrame);
        ASSERT_LT(frame + 1, trace.size()) << c.what << Shown(trace);
        EXPECT_EQ(trace[frame + 1], c.answer) << c.what << Shown(trace);
        const std::size_t rate = Find(trace, "== rate 57600 bit/s");
        if (c.rateChanged) {
            // Switched once the chip agreed, then confirmed at the new rate.
            EXPECT_EQ(rate, frame + 2) << c.what << Shown(trace);
            ASSERT_LT(rate + 2, trace.size());
            EXPECT_EQ(trace[rate + 1], "-> 06                                              |.|");
            EXPECT_EQ(trace[rate + 2], "<- 06                                              |.|");
        } else {
            EXPECT_EQ(rate, trace.size()) << c.what << ": no rate change after a refusal" << Shown(trace);
            EXPECT_EQ(trace[frame + 2], c.refusal) << c.what << Shown(trace);
            EXPECT_EQ(frame + 4, trace.size()) << c.what << ": the host left at once" << Shown(trace);
        }
    }
}

TEST_F(TraceEndToEnd, AChipThatNeverAnswersLeavesOnlyWhatWasSent) {
    const TracedRun run = Run("H8/3069F 25MHz", "H8/3069F 25MHz", {"--answer-burst", "never"}, Path("trace.txt"));
    EXPECT_EQ(run.exit, 1);
    for (const auto& line : run.trace) EXPECT_FALSE(line.starts_with("<-")) << line;
    const std::regex quiet(R"(== nothing came for \d+\.\d{3} s \(101 waits timed out\))");
    EXPECT_EQ(std::count_if(run.trace.begin(), run.trace.end(),
                            [&](const std::string& line) { return std::regex_match(line, quiet); }),
              6)
        << "one per burst" << Shown(run.trace);
    ASSERT_GE(run.trace.size(), 2u);
    EXPECT_EQ(run.trace[run.trace.size() - 2],
              "== note: no answer to 6 bursts of 0x00 at 19200 bit/s: is the board in boot mode (mode pins, FWE) and "
              "freshly reset, and are TX and RX crossed?")
        << Shown(run.trace);
}

TEST_F(TraceEndToEnd, ATraceThatCannotBeWrittenIsAUsageErrorBeforeThePort) {
    const TracedRun run = Run("H8/3069F 25MHz", "H8/3069F 25MHz", {"--wait", "1"}, Path("no-such-folder/trace.txt"));
    EXPECT_EQ(run.exit, 2);
    EXPECT_TRUE(run.status.empty());
    EXPECT_NE(run.errors.find("zantor-cli: cannot write the trace file " + Path("no-such-folder/trace.txt") +
                              ": No such file or directory"),
              std::string::npos)
        << run.errors;
    EXPECT_EQ(run.SimExit(), 3) << "the chip was reached: " << run.simErrors;
}

// A file refused before any port opens still says why in the trace.
TEST_F(TraceEndToEnd, AFileRefusedBeforeThePortLeavesItsReasonInTheTrace) {
    std::ofstream(Path("job.mot")) << "S107010001020304EE\n";  // the checksum is one off
    const TracedRun run = Run("H8/3069F 25MHz", "H8/3069F 25MHz", {"--wait", "1"}, Path("trace.txt"));
    EXPECT_EQ(run.exit, 1);
    ASSERT_EQ(run.trace.size(), 1u) << Shown(run.trace);
    EXPECT_EQ(run.trace[0], "== note: " + Path("job.mot") + ":1: checksum does not match");
    EXPECT_EQ(run.SimExit(), 3) << "the chip was reached: " << run.simErrors;
}

}  // namespace
}  // namespace zantor
