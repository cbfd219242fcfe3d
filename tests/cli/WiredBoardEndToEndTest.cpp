// Hands-free writes: zantor-cli drives DTR and RTS through zantor-sim's
// network port into a board whose reset and mode pins hang on them.
#include "CliWorkbench.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <fstream>

namespace zantor {
namespace {

using namespace std::chrono_literals;
using test::ChildProcess;
using test::Lines;
using test::ReadWholeFile;

constexpr const char* kBoardPrefix = "zantor-sim: board: ";
constexpr const char* kIntoBoot = "with the boot pin held: boot mode";
constexpr const char* kRun = "with the boot pin released: user program started";
constexpr const char* kHeldInReset = "bytes from the host while the chip was held in reset: not answered";

struct Job {
    int exit = -1;
    std::vector<std::string> status;
    std::string errors;
    std::string trace;
    int simExit = -1;
    std::string simReport;  // its last line on stdout
    std::vector<std::string> board;
    std::string simErrors;
    std::string flash;
};

class WiredBoardEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        std::ofstream(Path("data.mot")) << "S1130000000102030405060708090A0B0C0D0E0F74\nS9030000FC\n";
    }
    std::string Path(const std::string& name) const { return bench.Path(name); }

    // `pyserial`: through pyserial's RFC 2217 server in front of the
    // simulator's, which tells no line state but confirms each change.
    Job Run(const std::string& device, const std::string& wiring, const std::vector<std::string>& options,
            bool pyserial = false) const {
        Job job;
        test::SimChip sim = bench.StartChip({"--device", device, "--rfc2217", "0", "--wired", wiring});
        std::string port = sim.port;
        EXPECT_EQ(port.rfind("rfc2217://", 0), 0u) << sim.Errors();
        std::unique_ptr<ChildProcess> server;
        if (pyserial) {
            server = std::make_unique<ChildProcess>(
                std::vector<std::string>{"/usr/bin/python3", ZANTOR_PYSERIAL_SERVER, port}, "", Path("server.err"));
            port = server->ReadLine(10s);
            EXPECT_EQ(port.rfind("rfc2217://", 0), 0u) << ReadWholeFile(Path("server.err"));
        }
        std::vector<std::string> args{"-p", port, "--device", device, "--read-timeout", "1", "--trace", Path("trace.txt")};
        args.insert(args.end(), options.begin(), options.end());
        args.push_back(Path("data.mot"));
        // The chip is waited for here, after the server in front of it.
        const test::CliRun run = bench.Run(args);
        job.exit = run.exit;
        if (server) server->Wait(10s);
        job.status = run.status;
        job.errors = run.errors;
        job.trace = ReadWholeFile(Path("trace.txt"));
        job.simReport = sim.process->ReadLine(10s);
        job.simExit = sim.Wait(10s);
        job.simErrors = sim.Errors();
        for (const std::string& line : Lines(job.simErrors))
            if (line.starts_with(kBoardPrefix)) job.board.push_back(line.substr(std::string(kBoardPrefix).size()));
        job.flash = ReadWholeFile(sim.image).substr(0, 16);
        return job;
    }

    test::CliWorkbench bench{"zantor-wired"};
};

TEST_F(WiredBoardEndToEnd, TheChipAnswersOnlyWhenTheHostResetsItIntoBootMode) {
    const std::string written("\x00\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0A\x0B\x0C\x0D\x0E\x0F", 16);
    const struct {
        const char* what;
        const char* device;
        const char* wiring;
        std::vector<std::string> options;
        bool written;
        std::vector<std::string> board;  // how each line of the board's report ends
    } cases[] = {
        {"reset into boot", "H8/3069F 25MHz", "reset=dtr,boot=rts", {"--before", "reset-into-boot"}, true,
         {kIntoBoot}},
        // The close drops both lines: the old program runs again.
        {"no reset: the open holds the chip in reset", "H8/3069F 25MHz", "reset=dtr,boot=rts", {}, false,
         {kRun, kHeldInReset}},
        {"reset into boot, then run", "H8/3069F 25MHz", "reset=dtr,boot=rts",
         {"--before", "reset-into-boot", "--after", "run"}, true, {kIntoBoot, kRun}},
        {"wrong polarity: the open starts the old program, the recipe holds reset", "H8/3069F 25MHz",
         "reset=dtr,boot=rts,inverted", {"--before", "reset-into-boot"}, false, {kRun, kHeldInReset}},
        {"lines the other way round, own steps", "H8/3069F 25MHz", "reset=rts,boot=dtr",
         {"--before", "D1|R1|W0.1|R0|W0.05", "--after", "R1|D0|W0.1|R0"}, true, {kIntoBoot, kRun}},
        {"classic rate switch: no reset between handshake and run", "H8/3052F", "reset=dtr,boot=rts",
         {"--before", "reset-into-boot", "--after", "run"}, true, {kIntoBoot, kRun}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Job job = Run(c.device, c.wiring, c.options);
        const std::string all = job.errors + "\nsim:\n" + job.simErrors;
        EXPECT_EQ(job.simExit, 0) << all;
        ASSERT_EQ(job.board.size(), c.board.size()) << all;
        for (std::size_t i = 0; i < c.board.size(); ++i) EXPECT_TRUE(job.board[i].ends_with(c.board[i])) << all;
        const bool runs = !c.board.empty() && c.board.back() == kRun;
        EXPECT_EQ(job.simReport.ends_with("; user program started"), runs && c.written) << job.simReport;
        if (c.written) {
            EXPECT_EQ(job.exit, 0) << all;
            ASSERT_FALSE(job.status.empty());
            EXPECT_EQ(job.status.back(), "Write data successed.") << all;
            EXPECT_EQ(job.flash, written);
        } else {
            EXPECT_EQ(job.exit, 1) << all;
            ASSERT_FALSE(job.status.empty());
            EXPECT_EQ(job.status.back(), "Serial port error!") << all;
            EXPECT_NE(job.errors.find("zantor-cli: no answer to "), std::string::npos) << all;
            EXPECT_NE(job.errors.find(" bursts"), std::string::npos) << all;
            // Only where a sequence ran is its wiring in doubt.
            EXPECT_EQ(job.errors.find("the other polarity (the -inverted recipes)") != std::string::npos,
                      !c.options.empty())
                << all;
        }
    }
}

// Each change of a line is in the trace with its time, in the order sent,
// through the network line as through a local one.
TEST_F(WiredBoardEndToEnd, TheTraceTellsEveryLineChangeWithItsTime) {
    const Job job = Run("H8/3069F 25MHz", "reset=dtr,boot=rts", {"--before", "reset-into-boot", "--after", "run"});
    ASSERT_EQ(job.exit, 0) << job.errors;
    std::vector<std::string> changes;
    std::vector<double> times;
    for (const std::string& line : Lines(job.trace)) {
        const auto at = line.find(" == ");
        if (at == std::string::npos) continue;
        const std::string what = line.substr(at + 4);
        if (!what.starts_with("DTR ") && !what.starts_with("RTS ")) continue;
        changes.push_back(what);
        times.push_back(std::stod(line.substr(0, at)));
    }
    EXPECT_EQ(changes, (std::vector<std::string>{"RTS asserted", "DTR asserted", "DTR deasserted", "DTR asserted",
                                                 "RTS deasserted", "DTR deasserted"}))
        << job.trace;
    // The waits of both recipes (0.1 s of reset each) are between the changes.
    ASSERT_EQ(times.size(), 6u);
    EXPECT_GE(times[2] - times[1], 0.1);
    EXPECT_GE(times[5] - times[4], 0.1);
    EXPECT_NE(job.trace.find("server tells the states of DTR and RTS"), std::string::npos) << job.trace;
}

// pyserial's server leaves the state requests unanswered and confirms each
// change: the board is still reset into boot mode once, written and started,
// for a family that keeps its rate and one that switches it in place.
TEST_F(WiredBoardEndToEnd, PyserialsServerResetsWritesAndStartsTheBoard) {
    const std::string written("\x00\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0A\x0B\x0C\x0D\x0E\x0F", 16);
    for (const char* device : {"H8/3069F 25MHz", "H8/3052F"}) {
        SCOPED_TRACE(device);
        const Job job = Run(device, "reset=dtr,boot=rts", {"--before", "reset-into-boot", "--after", "run"}, true);
        const std::string all = job.errors + "\nsim:\n" + job.simErrors + "\nserver:\n" +
                                ReadWholeFile(Path("server.err"));
        EXPECT_EQ(job.exit, 0) << all;
        ASSERT_FALSE(job.status.empty()) << all;
        EXPECT_EQ(job.status.back(), "Write data successed.") << all;
        EXPECT_EQ(job.flash, written);
        ASSERT_EQ(job.board.size(), 2u) << all;
        EXPECT_TRUE(job.board[0].ends_with(kIntoBoot)) << all;
        EXPECT_TRUE(job.board[1].ends_with(kRun)) << all;
        EXPECT_TRUE(job.simReport.ends_with("; user program started")) << job.simReport;
        EXPECT_NE(job.trace.find("server does not tell the states of DTR and RTS"), std::string::npos) << job.trace;
        EXPECT_NE(job.trace.find("server confirmed RTS on"), std::string::npos) << job.trace;
    }
}

}  // namespace
}  // namespace zantor
