// Whole write jobs against the simulator, one correct host per family.
#include "SimRun.h"
#include "TestHost.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

namespace zantor::simtest {
namespace {

using namespace std::chrono_literals;

// Takes the simulator through whole sessions: complete write jobs, hosts that stay away or stall,
// a walk through the device list, refused bit rates and a paced line. In a write job the case's
// family picks both the way into programming and the frame format, and the result is judged by
// exit status, stderr and flash image. Each test starts its own simulator and host, so the tests
// share no state. A job closes the host first, then waits for the exit and only then reads the
// image.
enum class Kind { Classic, Inquiry, Monitor };

struct FamilyCase {
    const char* device;
    Kind kind;
    int clock;  // 0.01 MHz, as the rate frame carries it
    int multiplier;
};

// There is no default: a Kind added without a case here would skip the entry without an error, and
// WritePages would send it page frames.
void Enter(TestHost& host, const std::string& path, const FamilyCase& c) {
    switch (c.kind) {
    case Kind::Classic: ClassicEntry(host, path); return;
    case Kind::Inquiry: InquiryEntry(host, path, c.clock, c.multiplier); return;
    case Kind::Monitor: MonitorEntry(host, path); return;
    }
}

void WritePages(TestHost& host, const Pages& pages, Kind kind) {
    if (kind == Kind::Inquiry) {
        WriteProgrammingFrames(host, pages);
    } else {
        WritePageFrames(host, pages);
    }
}

// Pages 0 to 2 leave the high byte of the page number at zero; 2047 goes out as 07 FF and uses
// both bytes.
Pages SomePages() {
    // 1 and 2 as a record running across a page boundary would mark them.
    return {{0, PatternPage(0)}, {1, PatternPage(1)}, {2, PatternPage(2)}, {2047, PatternPage(2047)}};
}

class FamilyJob : public ::testing::TestWithParam<FamilyCase> {};

TEST_P(FamilyJob, ImageHoldsExactlyThePagesSent) {
    const FamilyCase& c = GetParam();
    SimRun sim(c.device);
    ASSERT_FALSE(sim.LinePath().empty()) << sim.Process().Stderr();
    const auto link = sim.LinkPath();
    // The error_code form returns an empty path when the link cannot be read, so the check fails
    // with a message and no exception is thrown.
    std::error_code noLink;
    EXPECT_EQ(std::filesystem::read_symlink(link, noLink), sim.LinePath()) << noLink.message();

    TestHost host;
    ASSERT_NO_FATAL_FAILURE(Enter(host, link.string(), c));
    const Pages pages = SomePages();
    ASSERT_NO_FATAL_FAILURE(WritePages(host, pages, c.kind));
    host.Close();

    EXPECT_EQ(sim.Process().WaitExit(3s), 0);
    EXPECT_EQ(sim.Process().Stderr(), "");
    EXPECT_EQ(FirstDifference(sim.Image(), ExpectedImage(pages)), -1);
    // symlink_status looks at the link itself; a plain exists would follow it and report false for
    // a dangling link too.
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(link))) << "link left behind";
}

TEST_P(FamilyJob, JobWithoutPagesLeavesTheFlashErased) {
    const FamilyCase& c = GetParam();
    SimRun sim(c.device);
    TestHost host;
    ASSERT_NO_FATAL_FAILURE(Enter(host, sim.LinePath(), c));
    ASSERT_NO_FATAL_FAILURE(WritePages(host, {}, c.kind));
    host.Close();
    EXPECT_EQ(sim.Process().WaitExit(3s), 0) << sim.Process().Stderr();
    EXPECT_EQ(FirstDifference(sim.Image(), ExpectedImage({})), -1);
}

// The rate frame carries hundredths of a MHz: 24.576 MHz is 2457.6 and goes as 2458, 14.7456 MHz
// is 1474.56 and goes as 1475. Classic and monitor entries give clock 0, as Enter does not pass it
// on for them.
INSTANTIATE_TEST_SUITE_P(
    Devices, FamilyJob,
    ::testing::Values(FamilyCase{"H8/3052F", Kind::Classic, 0, 6}, FamilyCase{"H8/3068F", Kind::Classic, 0, 6},
                      FamilyCase{"SH/7045F", Kind::Classic, 0, 6}, FamilyCase{"SH/7145F", Kind::Classic, 0, 6},
                      FamilyCase{"H8/3069F 20MHz", Kind::Inquiry, 2000, 3},
                      FamilyCase{"H8/3069F 25MHz", Kind::Inquiry, 2500, 6},
                      // Crystals of their own: a clock rounded into the frame, and a rate exact to the bit.
                      FamilyCase{"H8/3069F 24.576MHz", Kind::Inquiry, 2458, 3},
                      FamilyCase{"H8/3069F 14.7456MHz", Kind::Inquiry, 1475, 6},
                      FamilyCase{"SH/7706A", Kind::Monitor, 0, 1}),
    [](const auto& info) {
        std::string name = info.param.device;
        std::erase_if(name, [](char ch) { return !std::isalnum(static_cast<unsigned char>(ch)); });
        return name;
    });

// A host that does not come, or goes quiet, ends the simulator within --wait.
struct AwayCase {
    const char* name;
    const char* device;
    std::function<void(TestHost&, const std::string&)> script;
    int exitCode;
    const char* stderrHas;
};

class HostAway : public ::testing::TestWithParam<AwayCase> {};

TEST_P(HostAway, EndsWithinTheWait) {
    const AwayCase& c = GetParam();
    SimRun sim(c.device, {"--wait", "1"});
    TestHost host;
    ASSERT_NO_FATAL_FAILURE(c.script(host, sim.LinePath()));
    EXPECT_EQ(sim.Process().WaitExit(3s), c.exitCode);
    // Closed only after the exit, so that where the script leaves the line open it is the wait
    // that ended the simulator. The reopen case has closed already and closes a second time here.
    host.Close();
    EXPECT_NE(sim.Process().Stderr().find(c.stderrHas), std::string::npos) << sim.Process().Stderr();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HostAway,
    ::testing::Values(
        AwayCase{"NeverOpens", "SH/7706A", [](TestHost&, const std::string&) {}, 3, "no host opened"},
        AwayCase{"SilentInsideAFrame", "SH/7706A",
                 [](TestHost& host, const std::string& path) {
                     ASSERT_NO_FATAL_FAILURE(MonitorEntry(host, path));
                     host.Send({0x00, 0x05, 0x11});
                     std::this_thread::sleep_for(1500ms);
                 },
                 3, "no byte from the host for 1 s after 3 bytes of a frame (00 05 11)"},
        AwayCase{"NoReopenAfterBootProgram", "H8/3068F",
                 [](TestHost& host, const std::string& path) {
                     // Stops right after the accept byte, as a host whose reopen failed.
                     ASSERT_NO_FATAL_FAILURE(ClassicBootProgram(host, path));
                     host.Close();
                 },
                 0, "did not reopen"}),
    [](const auto& info) { return std::string(info.param.name); });

// A host must walk the list by its character counts and match whole names.
TEST(DeviceList, WantedEntryIsNeitherFirstNorAlone) {
    SimRun sim("H8/3069F 25MHz");
    TestHost host;
    ASSERT_TRUE(host.Open(sim.LinePath(), kHandshakeRate));
    unsigned burst = 0;
    ASSERT_NO_FATAL_FAILURE(Handshake(host, 30, 0xE6, burst));
    Bytes list;
    ASSERT_NO_FATAL_FAILURE(QueryDevice(host, list));
    ASSERT_GE(list.size(), 2u);
    EXPECT_GE(list[0], 2) << "entries";
    // The count of an entry covers its four-character code and the name after it. With a count of
    // 13 the name runs from index 6 up to 15, nine characters.
    const std::string firstName(list.begin() + 6, list.begin() + 2 + list[1]);
    EXPECT_NE(firstName, "HD64F3069");
    EXPECT_EQ(CodeFor(list, "HD64F3069").size(), 4u);
    host.Close();
    EXPECT_EQ(sim.Process().WaitExit(3s), 0) << sim.Process().Stderr();
}

// A rate the chip cannot make at its clock is answered as a chip would (BF
// and a reason), at the old rate; the host may ask again, and a host that
// leaves instead is told why on stderr.
TEST(RateFrame, ARateTheChipCannotMakeIsRefusedAndNamed) {
    // The rate is clock / (32 * (N + 1)), so 20 MHz with N=4 and 16 MHz with N=3 both give 125000.
    // At 24.576 MHz, 57600 becomes 59077 with N=12, about 2.6 % off, which is why that retry is
    // taken.
    const struct {
        const char* device;
        int clock;         // 0.01 MHz
        int refusedRate;
        int retryRate;     // 0: the host leaves
        const char* stderrHas;
    } cases[] = {
        {"H8/3069F 20MHz", 2000, 115200, 0,
         "set bit rate (0x3F): refused the rate frame: 115200 bit/s at 20 MHz is 8.5 % off (N=4 gives 125000 "
         "bit/s); the chip takes at most 4 %"},
        {"H8/3069F 24.576MHz", 2458, 115200, 57600, ""},
        {"H8/3069F 16MHz", 1600, 115200, 0, "115200 bit/s at 16 MHz is 8.5 % off (N=3 gives 125000 bit/s)"},
    };
    for (const auto& c : cases) {
        SimRun sim(c.device);
        TestHost host;
        ASSERT_NO_FATAL_FAILURE(InquiryEntry(host, sim.LinePath(), c.clock, 1, 0x3F)) << c.device;
        host.Send(BitRateFrame(c.refusedRate, c.clock));
        EXPECT_EQ(host.Receive(2), (Bytes{0xBF, 0x24})) << c.device;
        if (c.retryRate != 0) {
            host.Send(BitRateFrame(c.retryRate, c.clock));
            EXPECT_EQ(host.Receive(1), Bytes{0x06}) << c.device;
            // The 0x06 that accepts the rate still comes at the old one, so the host switches only
            // after reading it and then confirms with a 0x06 at the new rate.
            host.SetRate(c.retryRate);
            EXPECT_EQ(host.Exchange({0x06}, 1), Bytes{0x06}) << c.device << ": not at the new rate";
        }
        host.Close();
        EXPECT_EQ(sim.Process().WaitExit(3s), 0) << c.device << ": " << sim.Process().Stderr();
        const std::string errors = sim.Process().Stderr();
        // An empty text asks for silence on stderr; searching for it would succeed in any output.
        if (*c.stderrHas == '\0') {
            EXPECT_EQ(errors, "") << c.device;
        } else {
            EXPECT_NE(errors.find(c.stderrHas), std::string::npos) << c.device << ": " << errors;
        }
    }
}

TEST(Pace, PageFrameTakesTheLineTime) {
    SimRun sim("SH/7706A", {"--pace"});
    TestHost host;
    ASSERT_NO_FATAL_FAILURE(MonitorEntry(host, sim.LinePath()));
    const auto start = std::chrono::steady_clock::now();
    ASSERT_NO_FATAL_FAILURE(WritePageFrames(host, {{5, PatternPage(5)}}));
    const auto took = std::chrono::steady_clock::now() - start;
    // 258 bytes in and 257 out at 115200 bit/s, ten bits each.
    EXPECT_GE(took, std::chrono::microseconds((258 + 257) * 10 * 1'000'000LL / 115200));
    host.Close();
    EXPECT_EQ(sim.Process().WaitExit(3s), 0);
}

}  // namespace
}  // namespace zantor::simtest
