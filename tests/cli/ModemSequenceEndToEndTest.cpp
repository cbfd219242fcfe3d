// --before and --after on pseudo-terminals: they have no DTR/RTS, so any
// sequence is refused before a byte reaches zantor-sim, one board or several.
#include "CliWorkbench.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace zantor {
namespace {

using namespace std::chrono_literals;
using test::Lines;
using test::ReadWholeFile;

using test::kDevice;
// Matched as part of the error output: whole with its prefix for one board, counted by occurrence
// for a batch.
constexpr const char* kRefusal = "this port has no DTR/RTS lines";

class ModemSequenceEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        // A sound file, so that the failure can't be blamed on it. The S1 count 0x13 covers 2
        // address bytes, 16 data bytes and the checksum; 0x13 plus the data's sum 0x78 is 0x8B,
        // whose complement is the closing 74.
        std::ofstream(Path("data.mot")) << "S1130000000102030405060708090A0B0C0D0E0F74\nS9030000FC\n";
    }

    std::string Path(const std::string& name) const { return bench.Path(name); }

    test::CliWorkbench bench{"zantor-modem"};
};

TEST_F(ModemSequenceEndToEnd, APseudoTerminalRefusesASequenceBeforeAnyByte) {
    const struct {
        const char* what;
        std::vector<std::string> options;
        std::size_t boards;
    } cases[] = {
        {"--before", {"--before", "reset-into-boot"}, 1},
        {"--after only", {"--after=D1|W0.1|D0"}, 1},
        {"a batch, both", {"--before", "reset-into-boot-inverted", "--after", "run-inverted"}, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Declared inside the loop so that each case starts with fresh simulators and an argument
        // list of its own.
        std::vector<test::SimChip> sims;
        std::vector<std::string> args{"--device", kDevice, "--read-timeout", "2", "--trace", Path("trace.txt")};
        for (std::size_t i = 0; i < c.boards; ++i) {
            sims.push_back(bench.StartChip({"--device", kDevice}, static_cast<int>(i)));
            ASSERT_FALSE(sims.back().port.empty());
            // One more -p for each board; the two of the last case make it a batch.
            args.insert(args.end(), {"-p", sims.back().port});
        }
        args.insert(args.end(), c.options.begin(), c.options.end());
        args.push_back(Path("data.mot"));
        const test::CliRun run = bench.Run(args, {}, 30s);
        EXPECT_EQ(run.exit, 1);
        const std::string out = ReadWholeFile(Path("cli.out"));
        const std::string& errors = run.errors;
        if (c.boards == 1) {
            EXPECT_EQ(Lines(out), (std::vector<std::string>{kDevice, "Serial port checking.....", "Serial port error!"}));
            EXPECT_NE(errors.find(std::string("zantor-cli: ") + kRefusal + "\n"), std::string::npos) << errors;
        } else {
            EXPECT_NE(out.find("Serial port error!"), std::string::npos) << out;
            std::size_t refusals = 0;
            // The search resumes one character past the last match, so every refusal is counted:
            // two boards must give exactly 2.
            for (std::size_t at = errors.find(kRefusal); at != std::string::npos; at = errors.find(kRefusal, at + 1))
                ++refusals;
            EXPECT_EQ(refusals, c.boards) << errors;
        }
        // Wait comes before Errors, so the simulator has ended and its error text is complete when
        // it is judged.
        for (std::size_t i = 0; i < c.boards; ++i) {
            EXPECT_EQ(sims[i].Wait(10s), 0);
            const std::string simErrors = sims[i].Errors();
            // It may miss an open and close that fall between two of its looks,
            // but a byte, had one come, it would have taken and answered.
            EXPECT_TRUE(simErrors.empty() ||
                        simErrors == "zantor-sim: start: the host opened and closed the line without sending a byte\n")
                << simErrors;
        }
        const std::string trace = ReadWholeFile(Path("trace.txt"));
        for (const std::string& line : Lines(trace)) {
            if (line.starts_with("#")) continue;
            EXPECT_EQ(line.find("-> "), std::string::npos) << trace;
        }
        // An empty trace would pass the loop above, so this also proves that the trace was written
        // and names the reason.
        EXPECT_NE(trace.find("== no DTR/RTS lines"), std::string::npos) << trace;
    }
}

}  // namespace
}  // namespace zantor
