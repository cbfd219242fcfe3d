// Whole write jobs through a real ser2net: zantor-cli with rfc2217:// ports,
// ser2net on loopback, zantor-sim on the pseudo-terminals behind it. The
// simulated chip checks the line's rate on every byte, so a job that ends
// well also shows that each rate change reached the line.
#include "CliWorkbench.h"
#include "DeviceTable.h"
#include "LoopbackPorts.h"
#include "SRecordLine.h"
#include "Ser2netServer.h"
#include "SilentAccepter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <filesystem>
#include <random>
#include <thread>

namespace zantor {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::ChildProcess;
using test::CliRun;
using test::Describe;
using test::Lines;
using test::ReadWholeFile;
using test::Ser2netServer;
using test::SimChip;

using test::kFlashSize;
// Searched for on standard error both ways: a killed server has to produce it, and an interrupted
// job must not.
const std::string kLineLost = "the serial line went away";

class ThroughSer2net : public ::testing::Test {
protected:
    // 20000 bytes make 625 full records of 32 and fill the flash from 0x80 up to 0x4E9F.
    void SetUp() override { MakeFile(20000); }

    std::string Path(const std::string& name) const { return bench.Path(name); }

    // A simulated chip on its own pseudo-terminal, saving its flash at the end.
    SimChip StartBoard(const std::string& device, int index, const std::vector<std::string>& options = {}) const {
        std::vector<std::string> simArgs{"--device", device};
        simArgs.insert(simArgs.end(), options.begin(), options.end());
        // Boards that run at the same time need different indexes: the batch test counts them up,
        // while the tests with one board at a time use 0.
        return bench.StartChip(simArgs, index);
    }

    // Random data from 0x80 in S2 records, spread over many pages.
    void MakeFile(std::size_t size) {
        // Bytes that no record covers are expected to read 0xFF, so comparing the whole flash also
        // catches a write to a wrong address.
        image_.assign(kFlashSize, 0xFF);
        // The fixed seed gives the same data on each run, so a failure can be repeated.
        std::mt19937 random(17);
        std::ofstream out(Path("data.mot"), std::ios::binary);
        for (std::size_t at = 0; at < size; at += 32) {
            // The last record is shorter when `size` is no multiple of 32. The fill below writes 8
            // bytes, so a record that starts at a multiple of 96 must hold at least 8. With 20000
            // bytes it touches every third record, 209 of them.
            std::vector<uint8_t> record(std::min<std::size_t>(32, size - at));
            for (auto& byte : record) byte = static_cast<uint8_t>(random());
            // 0xFF is the byte that Telnet doubles: plenty of it.
            if (at % 96 == 0) std::fill(record.begin(), record.begin() + 8, 0xFF);
            // The offset here must match the address in the record below, and 0x80 + `size` must
            // stay within kFlashSize.
            std::copy(record.begin(), record.end(), image_.begin() + 0x80 + at);
            out << test::SRecordLine('2', static_cast<uint32_t>(0x80 + at), record) << "\r\n";
        }
        // S8 is the end record that goes with the 24-bit addresses of S2. The stream closes when
        // the function returns, so the file is complete before a test starts the program.
        out << test::SRecordLine('8', 0, {}) << "\r\n";
    }

    // The options after the program's name.
    std::vector<std::string> Cli(const std::string& device, const std::vector<std::string>& ports) const {
        // One -p per port, in the order given, then the data file as the last argument. Two or
        // more ports make the job a batch.
        std::vector<std::string> args{"--device", device, "--read-timeout", "1"};
        for (const auto& port : ports) args.insert(args.end(), {"-p", port});
        args.push_back(Path("data.mot"));
        return args;
    }

    // The empty list hands no chips to the bench, so tests that need a chip's exit code call Wait
    // on the board themselves.
    CliRun Run(const std::vector<std::string>& args) const { return bench.Run(args, {}, 120s); }

    // Reads the program's status lines until `trigger`; false if it never comes.
    static bool ReadUntil(ChildProcess& cli, const std::string& trigger) {
        // The 30 s apply to each line, not to the whole search. The trigger must match a complete
        // line, and the lines up to it are used up, so a caller that reads on gets what follows
        // the trigger. An empty line counts as the end.
        for (;;) {
            const std::string line = cli.ReadLine(30s);
            if (line.empty()) return false;
            if (line == trigger) return true;
        }
    }

    test::CliWorkbench bench{"zantor-ser2net"};
    // What each chip's flash must hold after a good job, filled by MakeFile together with
    // data.mot.
    std::vector<uint8_t> image_;
};

// Each device gets a fresh chip and a fresh server but the same data file. A failed ASSERT ends
// the test for the remaining devices too, while a failed EXPECT lets the loop go on.
TEST_F(ThroughSer2net, EveryDeviceWritesByteForByte) {
    for (const DeviceRow& row : WritableDevices()) {
        const std::string device = row.name;
        SimChip board = StartBoard(device, 0);
        ASSERT_FALSE(board.port.empty()) << device << ": " << board.Errors();
        Ser2netServer server(ZANTOR_SER2NET, bench.Folder(), {board.port});
        ASSERT_TRUE(server.Ok()) << server.Why();

        const CliRun run = Run(Cli(device, {server.PortName(0)}));
        EXPECT_EQ(run.exit, 0) << device << ": " << Describe(run) << server.Why();
        ASSERT_FALSE(run.status.empty()) << device;
        EXPECT_EQ(run.status.back(), "Write data successed.") << device;
        // The chip saves its flash when it ends, so it has to be waited for before Flash() is
        // read.
        EXPECT_EQ(board.Wait(10s), 0) << device << ": " << board.Errors();
        // Comparing inside EXPECT_TRUE keeps a mismatch from printing both flash images in full.
        EXPECT_TRUE(board.Flash() == image_) << device;
    }
}

TEST_F(ThroughSer2net, ABatchOfFourBoardsThroughOneServer) {
    const std::string device = "H8/3052F";
    std::vector<SimChip> boards;
    std::vector<std::string> lines;
    for (int i = 0; i < 4; ++i) {
        boards.push_back(StartBoard(device, i));
        ASSERT_FALSE(boards.back().port.empty()) << boards.back().Errors();
        lines.push_back(boards.back().port);
    }
    // The order of `lines` decides which port leads to which chip: PortName(i) is paired with
    // boards[i] in the checks below.
    Ser2netServer server(ZANTOR_SER2NET, bench.Folder(), lines);
    ASSERT_TRUE(server.Ok()) << server.Why();
    std::vector<std::string> ports;
    for (std::size_t i = 0; i < boards.size(); ++i) ports.push_back(server.PortName(i));

    const CliRun run = Run(Cli(device, ports));
    EXPECT_EQ(run.exit, 0) << Describe(run) << server.Why();
    for (std::size_t i = 0; i < boards.size(); ++i) {
        // Each board's own lines carry its port name as given.
        EXPECT_NE(std::find(run.status.begin(), run.status.end(), ports[i] + ": Write data successed."),
                  run.status.end())
            << Describe(run);
        EXPECT_EQ(boards[i].Wait(10s), 0) << "board " << i << ": " << boards[i].Errors();
        EXPECT_TRUE(boards[i].Flash() == image_) << "board " << i;
    }
}

// The server gone mid-job is a line gone: the stage's failure, and the reason.
TEST_F(ThroughSer2net, AServerKilledMidJobIsTheLineGone) {
    // The last status depends on the stage the kill falls into: while the writing program is
    // loading it is a transfer error, while data is being written it is a failed write.
    const struct {
        const char* device;
        std::string trigger;
        std::string lastStatus;
    } cases[] = {
        {"H8/3052F", "Writing program loading.....", "Writing program transfer error!"},
        {"SH/7145F", "Writing.....", "Write data failed!"},
        {"H8/3069F 20MHz", "Writing.....", "Write data failed!"},
    };
    for (const auto& c : cases) {
        // Both tests that break into a running stage start the chip with --pace. The stage must
        // still be running 300 ms after its trigger line, or the kill would come too late to test
        // anything.
        SimChip board = StartBoard(c.device, 0, {"--pace"});
        ASSERT_FALSE(board.port.empty()) << board.Errors();
        Ser2netServer server(ZANTOR_SER2NET, bench.Folder(), {board.port});
        ASSERT_TRUE(server.Ok()) << server.Why();

        // Status lines are read live from the process while standard error goes to a file, which
        // is read once the program has ended.
        ChildProcess cli(bench.Command(Cli(c.device, {server.PortName(0)})), "", Path("cli.err"));
        ASSERT_TRUE(ReadUntil(cli, c.trigger)) << c.device << ": " << ReadWholeFile(Path("cli.err"));
        std::this_thread::sleep_for(300ms);
        server.Kill();
        std::string last;
        // Reads on to the end and keeps the last line that was not empty. If nothing follows the
        // trigger, `last` stays empty and the check of the last status fails.
        for (std::string line; !(line = cli.ReadLine(10s)).empty();) last = line;
        EXPECT_EQ(cli.Wait(10s), 1) << c.device;
        EXPECT_EQ(last, c.lastStatus) << c.device;
        const std::string errors = ReadWholeFile(Path("cli.err"));
        EXPECT_NE(errors.find(kLineLost), std::string::npos) << c.device << ": " << errors;
    }
}

// Interrupts one job while the writing program loads and another while data is written. Exit code
// 130 is the shell's convention for a program ended by SIGINT: 128 + 2.
TEST_F(ThroughSer2net, CtrlCEndsAJobAtOnce) {
    const struct {
        const char* device;
        std::string trigger;
    } cases[] = {
        {"H8/3052F", "Writing program loading....."},
        {"H8/3069F 25MHz", "Writing....."},
    };
    for (const auto& c : cases) {
        SimChip board = StartBoard(c.device, 0, {"--pace"});
        ASSERT_FALSE(board.port.empty()) << board.Errors();
        Ser2netServer server(ZANTOR_SER2NET, bench.Folder(), {board.port});
        ASSERT_TRUE(server.Ok()) << server.Why();

        ChildProcess cli(bench.Command(Cli(c.device, {server.PortName(0)})), "", Path("cli.err"));
        ASSERT_TRUE(ReadUntil(cli, c.trigger)) << c.device << ": " << ReadWholeFile(Path("cli.err"));
        std::this_thread::sleep_for(300ms);
        // Taken before the signal is sent, so the measured time covers its delivery as well as the
        // shutdown. Wait allows 5 s, far more than the 500 ms limit, so a slow exit shows up as a
        // measured time.
        const auto sent = std::chrono::steady_clock::now();
        cli.Signal(SIGINT);
        const int exit = cli.Wait(5s);
        const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - sent);
        EXPECT_EQ(exit, 130) << c.device;
        EXPECT_LT(took.count(), 500) << c.device;
        const std::string errors = ReadWholeFile(Path("cli.err"));
        EXPECT_NE(errors.find("zantor-cli: interrupted"), std::string::npos) << c.device << ": " << errors;
        // The user's interrupt must not be reported as a failure of the line.
        EXPECT_EQ(errors.find(kLineLost), std::string::npos) << c.device << ": " << errors;
    }
}

// The data that a Telnet client sent, with its commands and negotiation taken out.
std::vector<uint8_t> TelnetData(const std::vector<uint8_t>& bytes) {
    // Telnet's command codes; 251 to 254 are WILL, WONT, DO and DONT, each followed by one option
    // byte. For example FF FB 2C 41 FF FF yields 41 FF: the negotiation goes, the 41 stays, and
    // the doubled FF becomes one data byte.
    constexpr uint8_t kIac = 255, kSb = 250, kSe = 240, kWill = 251, kDont = 254;
    std::vector<uint8_t> data;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] != kIac) {
            data.push_back(bytes[i]);
        } else if (i + 1 < bytes.size() && bytes[i + 1] == kIac) {
            data.push_back(kIac);
            ++i;
        } else if (i + 1 < bytes.size() && bytes[i + 1] == kSb) {
            while (i + 1 < bytes.size() && !(bytes[i] == kIac && bytes[i + 1] == kSe)) ++i;
            // The scan stops on the IAC of the closing IAC SE; this step moves to SE and the
            // loop's own step moves past it. A subnegotiation that is cut off runs to the end of
            // the input and adds no data.
            ++i;
        } else if (i + 1 < bytes.size() && bytes[i + 1] >= kWill && bytes[i + 1] <= kDont) {
            // Skips the command and its option byte; the loop's own increment accounts for the
            // third byte.
            i += 2;
        } else {
            // Any other command is two bytes long. An IAC that ends the input is dropped here as
            // well.
            ++i;
        }
    }
    return data;
}

TEST_F(ThroughSer2net, PortsThatServeNoLineAreRefusedWithTheirReason) {
    // A port number that was free a moment ago, so a connect to it is refused.
    const uint16_t closed = test::FreeLoopbackPorts(1).at(0);
    test::SilentAccepter rawTcp;
    ASSERT_NE(rawTcp.Port(), 0);
    const std::string closedAt = "127.0.0.1:" + std::to_string(closed);
    const std::string rawAt = "127.0.0.1:" + std::to_string(rawTcp.Port());
    // The first diagnostic ends in a newline, so nothing may follow the reason. The last one stops
    // before the resolver's own words, which differ between systems; names under .invalid are
    // reserved and do not resolve.
    const struct {
        const char* what;
        std::string port;
        std::vector<std::string> diagnostics;  // each somewhere on standard error
    } cases[] = {
        {"nobody listens", "rfc2217://" + closedAt,
         {"zantor-cli: cannot open port: " + closedAt + ": Connection refused\n"}},
        {"a raw TCP port", "rfc2217://" + rawAt,
         {"zantor-cli: cannot open port: " + rawAt + ": ", "the baud rate could not be set"}},
        {"a host that does not resolve", "rfc2217://no-such-host.invalid:3001",
         {"zantor-cli: cannot open port: no-such-host.invalid:3001: the host name no-such-host.invalid "}},
    };
    for (const auto& c : cases) {
        const CliRun run = Run(Cli("H8/3069F 25MHz", {c.port}));
        EXPECT_EQ(run.exit, 1) << c.what << ": " << Describe(run);
        ASSERT_FALSE(run.status.empty()) << c.what;
        EXPECT_EQ(run.status.back(), "Serial port error!") << c.what << ": " << Describe(run);
        for (const auto& part : c.diagnostics)
            EXPECT_NE(run.errors.find(part), std::string::npos) << c.what << ": " << run.errors;
    }
    // One connection over all the cases: the raw port was tried once, without a second attempt
    // after the failed negotiation.
    EXPECT_EQ(rawTcp.Accepted(), 1);
    // Telnet negotiation may have been sent to the raw port, but none of the job's own bytes, such
    // as the 0x00 bursts of the handshake.
    EXPECT_TRUE(TelnetData(rawTcp.Heard()).empty()) << "a data byte went to a port that never took COM-PORT-OPTION";
}

// ser2net greets every client with its banner before the first byte of the
// chip's; a board may also print while it starts. Neither is an answer.
TEST_F(ThroughSer2net, ABannerIsNotTakenForTheChipsAnswer) {
    for (const char* device : {"H8/3052F", "H8/3069F 25MHz", "SH/7706A"}) {
        SimChip board = StartBoard(device, 0);
        ASSERT_FALSE(board.port.empty()) << board.Errors();
        // The doubled backslashes leave \r\n as text inside the quoted value, to be turned into a
        // line end by whoever reads the setting.
        Ser2netServer server(ZANTOR_SER2NET, bench.Folder(), {board.port}, {"banner: \"Welcome to rack 1\\r\\n\""});
        ASSERT_TRUE(server.Ok()) << server.Why();
        const CliRun run = Run(Cli(device, {server.PortName(0)}));
        ASSERT_EQ(run.exit, 0) << device << ": " << Describe(run);
        EXPECT_EQ(board.Wait(10s), 0) << device << ": " << board.Errors();
        EXPECT_TRUE(board.Flash() == image_) << device;
    }
}

// A connection that ser2net turns away: its own words say why.
TEST_F(ThroughSer2net, AServerThatTurnsTheJobAwaySaysWhy) {
    SimChip board = StartBoard("H8/3069F 25MHz", 0, {"--wait", "20"});
    ASSERT_FALSE(board.port.empty()) << board.Errors();
    Ser2netServer server(ZANTOR_SER2NET, bench.Folder(), {board.port});
    ASSERT_TRUE(server.Ok()) << server.Why();
    // Someone else holds the port.
    const int other = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // A plain TCP client is enough to occupy the port; it sends nothing.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(server.Ports()[0]);
    ASSERT_EQ(::connect(other, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    // connect returns once the kernel has finished the handshake, which can be before ser2net has
    // accepted the client and marked the port as taken.
    std::this_thread::sleep_for(200ms);
    const CliRun run = Run(Cli("H8/3069F 25MHz", {server.PortName(0)}));
    ::close(other);
    EXPECT_EQ(run.exit, 1) << Describe(run);
    // The words after "the server said:" are ser2net's own, passed on by the program.
    EXPECT_NE(run.errors.find("the server said: Port already in use"), std::string::npos) << run.errors;
}

// A host that drops our connection attempts (powered off, a firewall) leaves
// the connect waiting for an answer: Ctrl-C ends it at once all the same.
TEST_F(ThroughSer2net, CtrlCEndsAConnectThatGetsNoAnswer) {
    // A listener whose queue is full drops every further attempt unanswered.
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    // The port is still 0 here, so the kernel picks a free one; getsockname below writes it back
    // into `address` for the fillers and the port name.
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), size), 0);
    // Nobody calls accept on this socket, so connections that complete stay in its queue, which a
    // backlog of 0 keeps as short as possible.
    ASSERT_EQ(::listen(listener, 0), 0);
    ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size), 0);
    std::vector<int> fillers;
    // Some of these connects are meant to hang, so the sockets do not block and the results are
    // not looked at.
    for (int i = 0; i < 4; ++i) {
        fillers.push_back(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
        ::connect(fillers.back(), reinterpret_cast<sockaddr*>(&address), sizeof address);
    }
    std::this_thread::sleep_for(100ms);
    const std::string port = "rfc2217://127.0.0.1:" + std::to_string(ntohs(address.sin_port));
    ChildProcess cli(bench.Command(Cli("H8/3069F 25MHz", {port})), "", Path("cli.err"));
    ASSERT_TRUE(ReadUntil(cli, "Serial port checking.....")) << ReadWholeFile(Path("cli.err"));
    // Gives the program time to get from its status line into the connect, where the signal has to
    // find it.
    std::this_thread::sleep_for(500ms);
    const auto sent = std::chrono::steady_clock::now();
    cli.Signal(SIGINT);
    const int exit = cli.Wait(10s);
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - sent);
    // The sockets stay open until the program has ended: closing the listener earlier would have
    // the connect refused, and so answered.
    for (const int fd : fillers) ::close(fd);
    ::close(listener);
    EXPECT_EQ(exit, 130) << ReadWholeFile(Path("cli.err"));
    EXPECT_LT(took.count(), 500);
}

}  // namespace
}  // namespace zantor
