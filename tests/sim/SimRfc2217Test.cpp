// The simulator as its own RFC 2217 server: what a client asks for reaches
// the chip's line, data passes both ways, and no client behaviour makes the
// simulator crash or hang.
#include "ComPortOption.h"
#include "SimProcess.h"
#include "SimRun.h"
#include "TelnetClient.h"
#include "TestHost.h"

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <numeric>

namespace zantor::simtest {
namespace {

using namespace std::chrono_literals;
using namespace telnet;

using namespace rfc2217;

// Tests that give --wait 30 rely on this being far shorter: an exit within 3 s then shows that the
// simulator reacted, not that its wait ran out.
constexpr auto kPromptly = 3000ms;

std::vector<std::string> Network(std::vector<std::string> extra = {}) {
    // Port 0 lets the system pick a free port, so runs do not collide; the real number is read
    // from LinePath().
    extra.insert(extra.begin(), {"--rfc2217", "0"});
    return extra;
}

// The usual opening of a client: options, then the line as the chip wants it.
void OpenLine(TelnetClient& client, const std::string& name, uint32_t rate) {
    // Each setting must be answered with the value asked for before the next is sent. Parity 1 is
    // none, stop size 1 is one bit and control 1 is no flow control. A failed assertion leaves
    // only this helper, so callers wrap it in ASSERT_NO_FATAL_FAILURE.
    ASSERT_TRUE(client.Connect(name)) << name;
    client.Negotiate();
    ASSERT_EQ(client.Ask(kSetBaudRate, TelnetClient::Rate(rate)), TelnetClient::Rate(rate));
    ASSERT_EQ(client.Ask(kSetDataSize, {8}), Bytes{8});
    ASSERT_EQ(client.Ask(kSetParity, {1}), Bytes{1});
    ASSERT_EQ(client.Ask(kSetStopSize, {1}), Bytes{1});
    ASSERT_EQ(client.Ask(kSetControl, {1}), Bytes{1});
}

// The SH/7706A's first exchange: "1" answered with "1" at 115200.
void MonitorCheck(TelnetClient& client) {
    client.SendData(Bytes{'1'});
    ASSERT_EQ(client.Data(1), Bytes{'1'});
}

TEST(Rfc2217Server, TellsAFreePortAndTakesOneClient) {
    SimRun sim("SH/7706A", Network());
    const std::string name = sim.LinePath();
    ASSERT_EQ(name.rfind("rfc2217://127.0.0.1:", 0), 0u) << name << sim.Process().Stderr();
    // 0 is what was asked for; the name must carry the port really bound, or no client could
    // connect by it.
    EXPECT_NE(name, "rfc2217://127.0.0.1:0");
    TelnetClient first;
    ASSERT_NO_FATAL_FAILURE(OpenLine(first, name, 115200));
    TelnetClient second;
    EXPECT_FALSE(second.Connect(name)) << "a second client was let in";
    ASSERT_NO_FATAL_FAILURE(MonitorCheck(first));
}

// One client sends all the rows, so state carries over and a value that cannot be taken must leave
// the last accepted one in effect. Rate 5000000 is answered with the 115200 of the row before, and
// 1.5 stop bits with the 2 set just earlier.
TEST(Rfc2217Server, AnswersEveryCommandWithTheValueInEffect) {
    SimRun sim("SH/7706A", Network());
    TelnetClient client;
    ASSERT_TRUE(client.Connect(sim.LinePath())) << sim.Process().Stderr();
    client.Negotiate();
    // In order: each row may depend on the rows before it.
    const struct {
        const char* what;
        uint8_t code;
        // Some values only ask: 0 for rate, data size, parity and flow control, 7 for DTR and 10
        // for RTS. They get the current setting back and change nothing.
        Bytes value;
        Bytes answer;
    } steps[] = {
        {"rate asked before any was set", kSetBaudRate, TelnetClient::Rate(0), TelnetClient::Rate(9600)},
        {"rate", kSetBaudRate, TelnetClient::Rate(115200), TelnetClient::Rate(115200)},
        {"rate without its own Bxxxx constant", kSetBaudRate, TelnetClient::Rate(250000), TelnetClient::Rate(250000)},
        {"rate with one again", kSetBaudRate, TelnetClient::Rate(115200), TelnetClient::Rate(115200)},
        {"rate the line cannot take", kSetBaudRate, TelnetClient::Rate(5000000), TelnetClient::Rate(115200)},
        {"0xFF in the value, doubled", kSetBaudRate, TelnetClient::Rate(0x00FFFFFF), TelnetClient::Rate(115200)},
        // A pseudo-terminal keeps CS8 and no parity whatever it is told,
        // as Linux's driver does: the answer says so.
        {"seven bits, not kept", kSetDataSize, {7}, {8}},
        {"data size asked", kSetDataSize, {0}, {8}},
        {"even parity, not kept", kSetParity, {3}, {1}},
        {"parity asked", kSetParity, {0}, {1}},
        {"two stop bits", kSetStopSize, {2}, {2}},
        {"1.5 stop bits, which a POSIX line has not", kSetStopSize, {3}, {2}},
        {"one stop bit", kSetStopSize, {1}, {1}},
        {"XON/XOFF", kSetControl, {2}, {2}},
        {"no flow control", kSetControl, {1}, {1}},
        {"flow control asked", kSetControl, {0}, {1}},
        {"DTR off", kSetControl, {9}, {9}},
        {"DTR asked", kSetControl, {7}, {9}},
        {"DTR on", kSetControl, {8}, {8}},
        {"DTR asked again", kSetControl, {7}, {8}},
        {"RTS off", kSetControl, {12}, {12}},
        {"RTS asked", kSetControl, {10}, {12}},
        {"purge both", kPurgeData, {3}, {3}},
        {"purge receive", kPurgeData, {1}, {1}},
        {"signature", kSignature, {}, Bytes{'z', 'a', 'n', 't', 'o', 'r', '-', 's', 'i', 'm'}},
    };
    for (const auto& step : steps) EXPECT_EQ(client.Ask(step.code, step.value), step.answer) << step.what;

    // The server's own requests, and no reply to our agreeing with them.
    const auto& seen = client.Negotiations();
    // seen refers to the client's own growing list, so the same name shows five entries further
    // down.
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].kind, TelnetEvent::Kind::Will);
    EXPECT_EQ(seen[0].option, kBinary);
    EXPECT_EQ(seen[1].kind, TelnetEvent::Kind::Do);
    EXPECT_EQ(seen[1].option, kBinary);
    EXPECT_EQ(seen[2].kind, TelnetEvent::Kind::Do);
    EXPECT_EQ(seen[2].option, kComPortOption);
    // An option it does not know is refused, once.
    client.SendRaw(Negotiation(kDo, 1));
    client.SendRaw(Negotiation(kWill, 3));
    // This question follows both requests on one ordered stream, so its answer shows that the
    // refusals have had their turn. It also shows that the rate is still 115200.
    ASSERT_EQ(client.Ask(kSetBaudRate, TelnetClient::Rate(0)), TelnetClient::Rate(115200));
    ASSERT_EQ(seen.size(), 5u);
    EXPECT_EQ(seen[3].kind, TelnetEvent::Kind::Wont);
    EXPECT_EQ(seen[3].option, 1);
    EXPECT_EQ(seen[4].kind, TelnetEvent::Kind::Dont);
    EXPECT_EQ(seen[4].option, 3);
    ASSERT_NO_FATAL_FAILURE(MonitorCheck(client));
}

// What the client sets must be what the chip finds on its line.
struct LineCase {
    const char* name;
    std::vector<std::pair<uint8_t, Bytes>> commands;  // after a correct opening at 9600
    const char* stderrHas;                            // nullptr: the chip answers
};

class LineSettings : public ::testing::TestWithParam<LineCase> {};

// A right line gets the chip's "1" back, and the run ends with exit code 0 once the client closes.
// A wrong one gets no data, and the simulator exits with 1 by itself, naming the setting on
// stderr.
TEST_P(LineSettings, ReachTheChipsLine) {
    SimRun sim("SH/7706A", Network());
    TelnetClient client;
    ASSERT_NO_FATAL_FAILURE(OpenLine(client, sim.LinePath(), 9600));
    for (const auto& [code, value] : GetParam().commands) ASSERT_EQ(client.Ask(code, value), value);
    client.SendData(Bytes{'1'});
    if (!GetParam().stderrHas) {
        EXPECT_EQ(client.Data(1), Bytes{'1'}) << sim.Process().Stderr();
        client.Close();
        EXPECT_EQ(sim.Process().WaitExit(kPromptly), 0);
        return;
    }
    // Silence is the expected result here, so the wait for data is cut to 500 ms.
    EXPECT_EQ(client.Data(1, 500ms), Bytes{});
    EXPECT_EQ(sim.Process().WaitExit(kPromptly), 1);
    EXPECT_NE(sim.Process().Stderr().find(GetParam().stderrHas), std::string::npos) << sim.Process().Stderr();
}

// The stop bit and flow control cases set 115200 first, so the rate is right and only the setting
// under test can be the cause.
INSTANTIATE_TEST_SUITE_P(
    Cases, LineSettings,
    ::testing::Values(LineCase{"RateChangedInPlace", {{kSetBaudRate, TelnetClient::Rate(115200)}}, nullptr},
                      LineCase{"RateLeftAt9600", {}, "monitor check: line is at 9600 bit/s, expected 115200"},
                      LineCase{"TwoStopBits", {{kSetBaudRate, TelnetClient::Rate(115200)}, {kSetStopSize, {2}}}, "CSTOPB set"},
                      LineCase{"XonXoff", {{kSetBaudRate, TelnetClient::Rate(115200)}, {kSetControl, {2}}}, "IXON set"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Rfc2217Server, EveryByteValuePassesBothWays) {
    // The classic boot program is echoed byte for byte: 0x00..0xFF eight times.
    SimRun sim("H8/3052F", Network());
    TelnetClient client;
    ASSERT_NO_FATAL_FAILURE(OpenLine(client, sim.LinePath(), kHandshakeRate));
    Bytes answer;
    // Zeros go out in bursts of 256 until a byte comes back: at most 1536 zeros and six waits of
    // 500 ms.
    for (int burst = 0; burst < 6 && answer.empty(); ++burst) {
        client.SendData(Bytes(256, 0x00));
        answer = client.Data(1, 500ms);
    }
    ASSERT_EQ(answer, Bytes{0x00}) << sim.Process().Stderr();
    client.SendData(Bytes{0x55});
    ASSERT_EQ(client.Data(1), Bytes{0xAA});
    // These two bytes are the program's length, high byte first: 0x0800 = 2048, the size of the
    // buffer below.
    client.SendData(Bytes{0x08, 0x00});
    ASSERT_EQ(client.Data(2), (Bytes{0x08, 0x00}));
    Bytes program(2048);
    // The count wraps from 255 to 0 in a byte, so every run of 256 bytes holds each value once.
    std::iota(program.begin(), program.end(), 0);
    // Each block's echo is awaited before the next goes out, so a lost or altered byte is reported
    // within 16 bytes of where it happened. 2048 bytes make 128 round trips.
    for (std::size_t at = 0; at < program.size(); at += 16) {
        const Bytes block(program.begin() + static_cast<long>(at), program.begin() + static_cast<long>(at) + 16);
        client.SendData(block);
        ASSERT_EQ(client.Data(16), block) << "echo of block at " << at << "; " << sim.Process().Stderr();
    }
    ASSERT_EQ(client.Data(1), Bytes{0xAA});
    // The classic rate switch in place: the chip takes it as the reopen.
    ASSERT_EQ(client.Ask(kSetBaudRate, TelnetClient::Rate(115200)), TelnetClient::Rate(115200));
    client.Close();
    EXPECT_EQ(sim.Process().WaitExit(kPromptly), 0) << sim.Process().Stderr();
}

// The client's leaving is the host's close, seen at once, with the data sent
// before it delivered first.
TEST(Rfc2217Server, ClientLeavingIsTheHostsClose) {
    const struct {
        const char* what;
        std::size_t frameBytes;
        int exitCode;
        const char* stderrHas;
    } cases[] = {
        {"between frames", 0, 0, ""},
        {"inside a page frame", 12, 1, "the host closed the line after 12 bytes of a frame"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The client's leaving ends the run, so each case needs a simulator of its own.
        SimRun sim("SH/7706A", Network({"--wait", "30"}));
        TelnetClient client;
        ASSERT_NO_FATAL_FAILURE(OpenLine(client, sim.LinePath(), kMonitorRate));
        ASSERT_NO_FATAL_FAILURE(MonitorCheck(client));
        client.SendData(Bytes{'E'});
        const Bytes count = client.Data(1);
        ASSERT_EQ(count.size(), 1u);
        Bytes progress;
        // After 'E' come one count byte and a run of progress bytes ended by 'S'. The loop stops
        // at 'S', at the first empty read or after 256 bytes, so a simulator that stalls or never
        // sends 'S' fails the test instead of hanging it.
        while (progress.size() < 256 && (progress.empty() || progress.back() != 'S')) {
            const Bytes got = client.Data(1);
            if (got.empty()) break;
            progress.push_back(got[0]);
        }
        ASSERT_FALSE(progress.empty());
        ASSERT_EQ(progress.back(), 'S');
        // The close follows these bytes directly. The expected message counts all 12, so the
        // server must pass on what it received before it treats the close as the host's.
        client.SendData(Bytes(c.frameBytes, 0x00));
        client.Close();
        EXPECT_EQ(sim.Process().WaitExit(kPromptly), c.exitCode) << sim.Process().Stderr();
        EXPECT_NE(sim.Process().Stderr().find(c.stderrHas), std::string::npos) << sim.Process().Stderr();
    }
}

// Bytes no good client sends. Afterwards the line still works, or, when the
// client leaves, the simulator ends at once.
struct HostileCase {
    const char* name;
    Bytes bytes;
    // Set for input that stops half way through a telnet command: further bytes would be taken as
    // part of it, so no question can follow and the client leaves instead.
    bool thenLeave;
};

Bytes Repeated(const Bytes& unit, std::size_t times) {
    Bytes all;
    for (std::size_t i = 0; i < times; ++i) all.insert(all.end(), unit.begin(), unit.end());
    return all;
}

class HostileBytes : public ::testing::TestWithParam<HostileCase> {};

TEST_P(HostileBytes, NeitherCrashNorHangTheSimulator) {
    SimRun sim("SH/7706A", Network({"--wait", "30"}));
    TelnetClient client;
    ASSERT_NO_FATAL_FAILURE(OpenLine(client, sim.LinePath(), kMonitorRate));
    client.SendRaw(GetParam().bytes);
    if (GetParam().thenLeave) {
        client.Close();
        EXPECT_EQ(sim.Process().WaitExit(kPromptly), 0) << sim.Process().Stderr();
        return;
    }
    // Rate 0 asks without setting, so the answer shows two things: the server is back in step with
    // the stream, and the odd bytes did not change the rate. The monitor check then shows that
    // data still passes.
    EXPECT_EQ(client.Ask(kSetBaudRate, TelnetClient::Rate(0)), TelnetClient::Rate(kMonitorRate));
    ASSERT_NO_FATAL_FAILURE(MonitorCheck(client));
    client.Close();
    EXPECT_EQ(sim.Process().WaitExit(kPromptly), 0) << sim.Process().Stderr();
}

// ShortRate carries two value bytes where a rate has four, and PurgeOutOfRange asks for 7 where
// the purge values run from 1 to 3. NegotiationStorm repeats four requests of three bytes 2000
// times, 24000 bytes in all; in each round binary is refused and then offered again, so it ends
// switched on. The last two cases leave a command open and therefore set thenLeave.
INSTANTIATE_TEST_SUITE_P(
    Cases, HostileBytes,
    ::testing::Values(
        HostileCase{"OverLongSubnegotiation", Concat({{kIac, kSb, kComPortOption, 1}, Bytes(300, 0x01), {kIac, kSe}}),
                    false},
        HostileCase{"EmptySubnegotiation", {kIac, kSb, kComPortOption, kIac, kSe}, false},
        HostileCase{"ShortRate", {kIac, kSb, kComPortOption, 1, 0x01, 0xC2, kIac, kSe}, false},
        HostileCase{"UnknownCode", {kIac, kSb, kComPortOption, 99, 1, kIac, kSe}, false},
        HostileCase{"PurgeOutOfRange", {kIac, kSb, kComPortOption, 12, 7, kIac, kSe}, false},
        HostileCase{"OtherOption", {kIac, kSb, 24, 0, 'v', 't', kIac, kSe}, false},
        HostileCase{"BareCommands", {kIac, 241, kIac, 0x01, kIac, 246, kIac, 243}, false},
        HostileCase{"NegotiationStorm",
                    Repeated(Concat({Negotiation(kWill, kComPortOption), Negotiation(kWont, kBinary),
                                     Negotiation(kWill, kBinary), Negotiation(kDo, 200)}),
                             2000),
                    false},
        HostileCase{"SubnegotiationLeftOpen", Concat({{kIac, kSb, kComPortOption, 1}, Bytes(100, 0x02)}), true},
        HostileCase{"LoneIacAtTheEnd", {kIac}, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Rfc2217Server, WaitsAndStopsAreKept) {
    {
        SCOPED_TRACE("nobody connects");
        SimProcess sim({"--device", "SH/7706A", "--rfc2217", "0", "--wait", "1"});
        EXPECT_EQ(sim.WaitExit(kPromptly), 3);
        EXPECT_NE(sim.Stderr().find("no host opened " + sim.LinePath() + " within 1 s"), std::string::npos)
            << sim.Stderr();
    }
    {
        SCOPED_TRACE("a stop signal while a client is connected");
        SimProcess sim({"--device", "SH/7706A", "--rfc2217", "0", "--wait", "30"});
        TelnetClient client;
        ASSERT_NO_FATAL_FAILURE(OpenLine(client, sim.LinePath(), kMonitorRate));
        sim.Signal(SIGTERM);
        EXPECT_EQ(sim.WaitExit(kPromptly), 4);
        EXPECT_NE(sim.Stderr().find("stopped by signal"), std::string::npos) << sim.Stderr();
        // WaitExit has already reaped the simulator, so its socket is closed and the client must
        // see the connection end.
        EXPECT_TRUE(client.SeesClose(kPromptly));
    }
    {
        SCOPED_TRACE("the port is taken");
        SimProcess holder({"--device", "SH/7706A", "--rfc2217", "0", "--wait", "30"});
        // The text after the last colon is the port: a name ending in ":40123" gives "40123".
        // holder stays in scope, and so keeps the port, until the second simulator has given up.
        const std::string port = holder.LinePath().substr(holder.LinePath().rfind(':') + 1);
        SimProcess sim({"--device", "SH/7706A", "--rfc2217", port});
        EXPECT_EQ(sim.WaitExit(kPromptly), 4);
        EXPECT_NE(sim.Stderr().find("cannot listen on 127.0.0.1:" + port), std::string::npos) << sim.Stderr();
    }
}

}  // namespace
}  // namespace zantor::simtest
