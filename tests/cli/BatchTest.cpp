// One file into several boards at once: zantor-cli with several ports
// against as many zantor-sim processes, each on its own pseudo-terminal.
#include "CliWorkbench.h"
#include "PtyPair.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <map>
#include <regex>
#include <thread>

namespace zantor {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::ChildProcess;
using test::CliRun;
using test::Describe;
using test::SimChip;
using test::Lines;
using test::ReadWholeFile;

// Both the simulators and zantor-cli are given this name, and it is also the first status line
// expected from each port.
constexpr const char* kBatchDevice = "H8/3052F";

// Fixture that runs one zantor-cli process against several simulated chips. Index i means the same
// board throughout a test: its entry in the faults, in the boards, in the ports and in the
// expected statuses. `image` stays empty until MakeFile runs, so a test that compares flash
// contents has to call that first.
class Batch : public ::testing::Test {
protected:
    std::string Path(const std::string& name) const { return bench.Path(name); }

    // Random data from 0x100 in S1 records; `image` is what the flash must hold.
    void MakeFile(std::size_t size) { image = test::WriteRandomSRecords(Path("data.mot"), '1', {{0x100, size}}, 7); }

    // One simulated chip per entry of `faults`, each with those options.
    std::vector<SimChip> StartBoards(const std::vector<std::vector<std::string>>& faults) const {
        std::vector<SimChip> boards;
        for (std::size_t i = 0; i < faults.size(); ++i) {
            std::vector<std::string> simArgs{"--device", kBatchDevice};
            simArgs.insert(simArgs.end(), faults[i].begin(), faults[i].end());
            // The board's index goes along with its options, and boards are appended in the order
            // of `faults`, so boards[i] is the chip that has faults[i].
            boards.push_back(bench.StartChip(simArgs, static_cast<int>(i)));
        }
        return boards;
    }

    // Gives one -p per port in the order received, which is the order ExpectSummary later demands
    // of the table's rows. Ports A and B give "--device H8/3052F --read-timeout 1 -p A -p B file".
    static std::vector<std::string> CliArgs(const std::vector<std::string>& ports, const std::string& file) {
        std::vector<std::string> args{"--device", kBatchDevice, "--read-timeout", "1"};
        for (const auto& port : ports) args.insert(args.end(), {"-p", port});
        args.push_back(file);
        return args;
    }

    static std::vector<std::string> Ports(const std::vector<SimChip>& boards) {
        std::vector<std::string> ports;
        for (const auto& board : boards) ports.push_back(board.port);
        return ports;
    }

    test::CliWorkbench bench{"zantor-batch"};
    std::vector<uint8_t> image;
};

// Resumes one character after each hit, so overlapping matches count too: "aa" is found twice in
// "aaa".
std::size_t Count(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

// The table at the end: its header, then one row per port in the order given.
void ExpectSummary(const std::vector<std::string>& out, const std::vector<std::string>& ports,
                   const std::vector<std::string>& lastStatus, const std::string& context) {
    // Guards the unsigned subtraction below, which would wrap on output too short to hold a table.
    // A failure here leaves only this helper; the calling test goes on.
    ASSERT_GE(out.size(), ports.size() + 1) << context;
    // Counted from the end, so whatever was printed before the table does not matter. With 25
    // lines and 4 ports the header is at index 20 and the rows are at 21 to 24.
    const std::size_t header = out.size() - ports.size() - 1;
    EXPECT_TRUE(std::regex_match(out[header], std::regex("port +last status +seconds"))) << context;
    for (std::size_t i = 0; i < ports.size(); ++i) {
        const std::string& row = out[header + 1 + i];
        // The added space makes the whole name match: a port ending in 1 does not pass for one
        // ending in 12.
        EXPECT_EQ(row.rfind(ports[i] + " ", 0), 0u) << context << row;
        // The status text as it was, then seconds with one decimal.
        const std::string tail = row.substr(std::min(row.size(), ports[i].size()));
        // A blank tail makes find_first_not_of return npos; std::min turns that into the tail's
        // length, so compare and substr get a valid position and the row fails an expectation
        // instead of throwing.
        const std::size_t text = std::min(tail.size(), tail.find_first_not_of(' '));
        EXPECT_EQ(tail.compare(text, lastStatus[i].size(), lastStatus[i]), 0) << context << row;
        // The comparison above only tests a prefix, and "Write data failed!" also begins "Write
        // data failed![69]". Matching all of the remainder against spaces and a number rejects
        // that row, because "[69]" would be left over.
        EXPECT_TRUE(std::regex_match(tail.substr(std::min(tail.size(), text + lastStatus[i].size())),
                                     std::regex(R"( +\d+\.\d)")))
            << context << row;
    }
}

TEST_F(Batch, EveryBoardEndsOnItsOwnAndTheGoodOnesMatchTheFile) {
    MakeFile(6000);
    const std::string lost = "the serial line went away (adapter unplugged?)";
    const struct {
        const char* what;
        std::vector<std::vector<std::string>> faults;  // one entry per board
        std::map<std::size_t, std::string> failing;    // board: its last status
        std::map<std::size_t, std::string> diagnostic;
        int exit;
    } cases[] = {
        {"four good boards", {{}, {}, {}, {}}, {}, {}, 0},
        {"a chip that fails to program page 2", {{}, {}, {"--status-byte", "2:0x45"}, {}},
         {{2, "Write data failed![69]"}}, {}, 1},
        {"an adapter pulled mid-page", {{"--hangup-after", "3000"}, {}, {}, {}}, {{0, "Write data failed!"}},
         {{0, lost}}, 1},
    };
    // Each case starts fresh boards, and a fault in one must leave the others' results untouched.
    // The status byte 0x45 given to the simulator comes back in decimal, as the 69 in "Write data
    // failed![69]".
    for (const auto& c : cases) {
        std::vector<SimChip> boards = StartBoards(c.faults);
        const std::vector<std::string> ports = Ports(boards);
        const CliRun run = bench.Run(CliArgs(ports, Path("data.mot")));
        const std::string context = std::string(c.what) + ": " + Describe(run);
        EXPECT_EQ(run.exit, c.exit) << context;

        std::vector<std::string> last;
        for (std::size_t i = 0; i < boards.size(); ++i) {
            const auto failing = c.failing.find(i);
            last.push_back(failing == c.failing.end() ? "Write data successed." : failing->second);
            // The port's own lines are those of a job on its own.
            std::vector<std::string> own;
            // Lines of different ports may interleave in any way, so each port's lines are picked
            // out by prefix and only their order within the port is checked. The 2 added to the
            // length drops the colon and the space.
            for (const auto& line : run.status)
                if (line.rfind(ports[i] + ": ", 0) == 0) own.push_back(line.substr(ports[i].size() + 2));
            EXPECT_EQ(own, (std::vector<std::string>{kBatchDevice, "Serial port checking.....", "Writing program loading.....",
                                                     "Writing.....", last.back()}))
                << context;
            const auto diagnostic = c.diagnostic.find(i);
            if (diagnostic != c.diagnostic.end()) {
                // The prefix and the line break pin down a whole line, and the count of 1 rules
                // out a repeated message.
                EXPECT_EQ(Count(run.errors, "zantor-cli: " + ports[i] + ": " + diagnostic->second + "\n"), 1u)
                    << context;
            }

            // The simulator has to finish before its flash is compared. A board that was meant to
            // fail must end as well, but its flash is not expected to equal the file.
            EXPECT_NE(boards[i].Wait(10s), -1) << context;
            if (failing != c.failing.end()) continue;
            EXPECT_TRUE(boards[i].Flash() == image) << context << "board " << i;
        }
        // Each line whole: the status lines, all prefixed, then the table.
        const std::size_t statusLines = run.status.size() - boards.size() - 1;
        // The filter by port skips lines without a prefix, so this total is what catches a stray
        // one: with four boards, 25 lines less the header and 4 rows leaves 20, five per port.
        EXPECT_EQ(statusLines, 5 * boards.size()) << context;
        ExpectSummary(run.status, ports, last, context);
        EXPECT_EQ(run.errors.find('\033'), std::string::npos) << "drawn with no terminal: " << context;
    }
}

// The file is read once, before any port is opened: no chip sees a host
// (each simulator then ends with 3 once its wait for one has passed).
TEST_F(Batch, ARefusedFileOpensNoPort) {
    std::ofstream(Path("bad.mot"), std::ios::binary) << "S00600004844521B\nthis is no record\n";
    const struct {
        const char* what;
        std::string file;
        std::string status;
        std::string diagnostic;
    } cases[] = {
        {"a line that is no record", Path("bad.mot"), "Ignore file format!", "bad.mot:2:"},
        {"a missing file", Path("missing.mot"), "File open error!", "missing.mot"},
    };
    for (const auto& c : cases) {
        std::vector<SimChip> boards = StartBoards({{"--wait", "1"}, {"--wait", "1"}, {"--wait", "1"}});
        const CliRun run = bench.Run(CliArgs(Ports(boards), c.file));
        EXPECT_EQ(run.exit, 1) << c.what << ": " << Describe(run);
        // The exact list shows that a refused file is reported once for the whole batch, with no
        // port prefix and no table.
        EXPECT_EQ(run.status, (std::vector<std::string>{kBatchDevice, c.status})) << c.what << ": " << Describe(run);
        EXPECT_EQ(Count(run.errors, c.diagnostic), 1u) << c.what << ": " << run.errors;
        for (auto& board : boards)
            EXPECT_EQ(board.Wait(10s), 3) << c.what << ": a chip was reached: " << board.Errors();
    }
}

TEST_F(Batch, APortNamedTwiceIsAUsageErrorAndOpensNoPort) {
    MakeFile(256);
    std::vector<SimChip> boards = StartBoards({{"--wait", "1"}, {"--wait", "1"}});
    // The repeated port is first and third, so comparing neighbours alone would not find it. The
    // file is a good one, which leaves the port list as the only reason to refuse.
    const CliRun run = bench.Run(CliArgs({boards[0].port, boards[1].port, boards[0].port}, Path("data.mot")));
    EXPECT_EQ(run.exit, 2) << Describe(run);
    EXPECT_TRUE(run.status.empty()) << Describe(run);
    EXPECT_NE(run.errors.find("port " + boards[0].port + " named twice"), std::string::npos) << run.errors;
    EXPECT_NE(run.errors.find("usage: zantor-cli"), std::string::npos) << run.errors;
    for (auto& board : boards) EXPECT_EQ(board.Wait(10s), 3) << board.Errors();
}

// Ctrl-C while every board takes pages at the pace of a real line.
TEST_F(Batch, CtrlCStopsEveryBoardWithinHalfASecond) {
    MakeFile(32768);
    std::vector<SimChip> boards = StartBoards({{"--pace"}, {"--pace"}, {"--pace"}});
    const std::vector<std::string> ports = Ports(boards);
    // Started directly rather than through bench.Run, because the test has to read lines while the
    // program runs and signal it midway.
    ChildProcess cli(bench.Command(CliArgs(ports, Path("data.mot"))), "", Path("cli.err"));
    std::vector<std::string> seen;
    // Adds 1 for each line that ends in ": Writing.....", so the loop ends once all three ports
    // have reached that stage. The lines are kept because the table is checked against everything
    // printed.
    for (std::size_t writing = 0; writing < ports.size();) {
        seen.push_back(cli.ReadLine(20s));
        ASSERT_FALSE(seen.back().empty()) << "not every board reached \"Writing.....\"";
        writing += seen.back().ends_with(": Writing.....");
    }
    std::this_thread::sleep_for(300ms);
    const auto sent = std::chrono::steady_clock::now();
    cli.Signal(SIGINT);
    // The wait allows far more than the 500 ms limit, so a slow stop shows up as a measured time.
    const int exit = cli.Wait(5s);
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - sent);
    // 130 is the shell convention for a program ended by SIGINT: 128 plus signal number 2.
    EXPECT_EQ(exit, 130);
    EXPECT_LT(took.count(), 500);
    const std::string errors = ReadWholeFile(Path("cli.err"));
    EXPECT_NE(errors.find("zantor-cli: interrupted"), std::string::npos) << errors;
    // An interrupted job must not be reported as an unplugged adapter.
    EXPECT_EQ(errors.find("went away"), std::string::npos) << errors;
    // Every job ended (its port closed) before the table was printed.
    for (std::string line = cli.ReadLine(1s); !line.empty(); line = cli.ReadLine(1s)) seen.push_back(line);
    ExpectSummary(seen, ports, std::vector<std::string>(ports.size(), "Write data failed!"), errors);
    for (auto& board : boards) EXPECT_NE(board.Wait(5s), -1);
}

// On a terminal: one line per port, redrawn in place as one block, gone
// before the table.
TEST_F(Batch, ATerminalShowsOneProgressLinePerPort) {
    MakeFile(2048);
    test::PtyPair terminal;
    ASSERT_TRUE(terminal.Ok());
    std::vector<SimChip> boards = StartBoards({{"--pace"}, {"--pace"}});
    const std::vector<std::string> ports = Ports(boards);
    // Standard error goes to the pseudo-terminal, where the progress block is drawn, while
    // standard output goes to a file, so the two can be checked apart.
    ChildProcess cli(bench.Command(CliArgs(ports, Path("data.mot"))), Path("cli.out"), terminal.SlavePath());
    // Read while it runs: a terminal that is not read stops its writer.
    std::string drawn;
    std::atomic<bool> ended{false};
    // Only this thread touches `drawn` until the join; the main thread uses it afterwards, so it
    // needs no lock.
    std::thread reader([&] {
        while (!ended.load()) {
            const auto bytes = terminal.Receive(65536, 50ms);
            drawn.append(bytes.begin(), bytes.end());
        }
    });
    const int exit = cli.Wait(30s);
    ended.store(true);
    reader.join();
    // One more read after the join picks up bytes that arrived between the reader's last receive
    // and the end of its loop.
    const auto rest = terminal.Receive(65536, 50ms);
    drawn.append(rest.begin(), rest.end());
    const std::string out = ReadWholeFile(Path("cli.out"));
    ASSERT_EQ(exit, 0) << out;

    for (const auto& port : ports)
        EXPECT_NE(drawn.find("\033[K" + port + ": ["), std::string::npos) << port << " had no bar: " << drawn;
    // Matches the cursor-up sequence; its number must equal the height of the block, which is 2
    // for two ports.
    const std::regex up("\033\\[(\\d+)A");
    std::size_t moves = 0;
    for (auto it = std::sregex_iterator(drawn.begin(), drawn.end(), up); it != std::sregex_iterator(); ++it, ++moves)
        EXPECT_EQ((*it)[1], "2") << "the block is two lines";
    // Several upward moves show that the block was redrawn as the work went on, not drawn once and
    // then erased.
    EXPECT_GT(moves, 2u) << drawn;
    // The last output moves up over both lines, returns to column one and clears to the end of the
    // screen.
    EXPECT_TRUE(drawn.ends_with("\033[2A\r\033[J")) << "the block was left on the terminal";
    // Rows fit the terminal's 80 columns, else it wraps them and the next
    // redraw lands a line too low.
    const std::regex row("\033\\[K([^\r\n\033]*)");
    for (auto it = std::sregex_iterator(drawn.begin(), drawn.end(), row); it != std::sregex_iterator(); ++it)
        EXPECT_LT((*it)[1].length(), 80) << (*it)[1];
    EXPECT_EQ(out.find('\033'), std::string::npos) << out;
    ExpectSummary(Lines(out), ports, {"Write data successed.", "Write data successed."}, out);
}

}  // namespace
}  // namespace zantor
