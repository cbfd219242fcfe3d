// Hosts that break the protocol: the simulator must stop with exit 1 and one
// stderr line that names what was wrong.
#include "SimRun.h"
#include "TestHost.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fcntl.h>
#include <functional>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace zantor::simtest {
namespace {

using namespace std::chrono_literals;

struct BrokenHostCase {
    const char* name;
    const char* device;
    std::function<void(TestHost&, const std::string&)> script;
    const char* stderrHas;
};

void SendPageFrame(TestHost& host, unsigned page) {
    host.Send({uint8_t(page >> 8), uint8_t(page)});
    host.Send(PatternPage(page));
}

// Raw bytes through a slave opened by hand, with line settings a SerialPort
// would never make.
void SendCooked(const std::string& path, std::size_t zeros) {
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(fd, 0);
    termios settings{};
    tcgetattr(fd, &settings);
    cfmakeraw(&settings);
    settings.c_lflag |= ICANON;
    cfsetspeed(&settings, B19200);
    tcsetattr(fd, TCSANOW, &settings);
    const Bytes burst(zeros, 0x00);
    EXPECT_EQ(::write(fd, burst.data(), burst.size()), static_cast<ssize_t>(burst.size()));
    std::this_thread::sleep_for(300ms);
    ::close(fd);
}

const BrokenHostCase kBrokenHostCases[] = {
    {"ShortClassicBurst", "H8/3068F",
     [](TestHost& host, const std::string& path) {
         ASSERT_TRUE(host.Open(path, kHandshakeRate));
         host.Send(Bytes(255, 0x00));
         std::this_thread::sleep_for(400ms);
     },
     "bit-rate handshake: zero burst 1 ended after 255 bytes; a burst holds 256"},
    {"LongInquiryBurst", "H8/3069F 25MHz",
     [](TestHost& host, const std::string& path) {
         ASSERT_TRUE(host.Open(path, kHandshakeRate));
         host.Send(Bytes(31, 0x00));
         host.Receive(1);
     },
     "bit-rate handshake: zero burst 1 holds more than 30 bytes"},
    {"NotRawMode", "H8/3052F", [](TestHost&, const std::string& path) { SendCooked(path, 256); },
     "bit-rate handshake: line is not raw 8N1: ICANON set"},
    {"ClassicReopenAtOldRate", "H8/3052F",
     [](TestHost& host, const std::string& path) {
         ASSERT_NO_FATAL_FAILURE(ClassicEntry(host, path, kHandshakeRate));
         SendPageFrame(host, 0);
         host.Receive(1);
     },
     "page frame 1: line is at 19200 bit/s, expected 115200"},
    {"MonitorOpenedAtHandshakeRate", "SH/7706A",
     [](TestHost& host, const std::string& path) {
         ASSERT_TRUE(host.Open(path, kHandshakeRate));
         host.Exchange({'1'}, 1);
     },
     "monitor check: line is at 19200 bit/s, expected 115200 (bytes 31)"},
    {"SelectDeviceWithWrongCode", "H8/3069F 20MHz",
     [](TestHost& host, const std::string& path) {
         ASSERT_NO_FATAL_FAILURE(InquiryEntry(host, path, 2000, 3, 0x10));
         host.Send(SelectDeviceFrame("3067"));
         host.Receive(1);
     },
     "select device (0x10): device code 33 30 36 37 is not \"3069\""},
    {"SelectDeviceChecksum", "H8/3069F 20MHz",
     [](TestHost& host, const std::string& path) {
         ASSERT_NO_FATAL_FAILURE(InquiryEntry(host, path, 2000, 3, 0x10));
         Bytes frame = SelectDeviceFrame("3069");
         frame.back() += 1;
         host.Send(frame);
         host.Receive(1);
     },
     "select device (0x10): checksum"},
    {"BitRateForTheOtherClock", "H8/3069F 25MHz",
     [](TestHost& host, const std::string& path) {
         ASSERT_NO_FATAL_FAILURE(InquiryEntry(host, path, 2500, 6, 0x3F));
         host.Send(BitRateFrame(57600, 2000));
         host.Receive(1);
     },
     "set bit rate (0x3F): rate 576 (x100 bit/s) in 02 40 07 D0 01 01 00, expected 1152"},
    {"ProgrammingFrameChecksum", "H8/3069F 25MHz",
     [](TestHost& host, const std::string& path) {
         ASSERT_NO_FATAL_FAILURE(InquiryEntry(host, path, 2500, 6));
         Bytes frame = ProgrammingFrame(0x100, PatternHalf(1, 0));
         frame.back() ^= 0x01;
         host.Send(frame);
         host.Receive(1);
     },
     "programming frame 1: checksum"},
    {"ProgrammingFrameOffBoundary", "H8/3069F 20MHz",
     [](TestHost& host, const std::string& path) {
         ASSERT_NO_FATAL_FAILURE(InquiryEntry(host, path, 2000, 3));
         host.Send(ProgrammingFrame(0x140, PatternHalf(1, 0)));
         host.Receive(1);
     },
     "programming frame 1: address 0x000140 is not on a 128-byte boundary"},
    {"ProgrammingFrameSecondHalfSkipped", "H8/3069F 20MHz",
     [](TestHost& host, const std::string& path) {
         ASSERT_NO_FATAL_FAILURE(InquiryEntry(host, path, 2000, 3));
         host.Send(ProgrammingFrame(0x100, PatternHalf(1, 0)));
         ASSERT_EQ(host.Receive(1), Bytes{0x06});
         host.Send(ProgrammingFrame(0x200, PatternHalf(2, 0)));
         host.Receive(1);
     },
     "programming frame 2: address 0x000200 while the page at 0x000100 still lacks its second half"},
    {"PageNumberBeyondFlash", "SH/7706A",
     [](TestHost& host, const std::string& path) {
         ASSERT_NO_FATAL_FAILURE(MonitorEntry(host, path));
         SendPageFrame(host, 2048);
         host.Receive(1);
     },
     "page frame 1: page number 08 00 (2048) is outside 0..2047"},
    {"PagesOutOfOrder", "SH/7145F",
     [](TestHost& host, const std::string& path) {
         ASSERT_NO_FATAL_FAILURE(ClassicEntry(host, path));
         ASSERT_NO_FATAL_FAILURE(WritePageFrames(host, {{5, PatternPage(5)}}));
         SendPageFrame(host, 3);
         host.Receive(1);
     },
     "page frame 2: page 3 after page 5"},
    {"ClosedInsideAPageFrame", "SH/7706A",
     [](TestHost& host, const std::string& path) {
         ASSERT_NO_FATAL_FAILURE(MonitorEntry(host, path));
         host.Send(Bytes(100, 0x00));
         std::this_thread::sleep_for(50ms);
     },
     "page frame 1: the host closed the line after 100 bytes of a frame"},
};

class BrokenHost : public ::testing::TestWithParam<BrokenHostCase> {};

TEST_P(BrokenHost, SimulatorExitsOneWithOneClearLine) {
    const BrokenHostCase& c = GetParam();
    SimRun sim(c.device);
    ASSERT_FALSE(sim.LinePath().empty());
    {
        TestHost host;
        ASSERT_NO_FATAL_FAILURE(c.script(host, sim.LinePath()));
    }
    EXPECT_EQ(sim.Process().WaitExit(3s), 1);
    const std::string err = sim.Process().Stderr();
    EXPECT_NE(err.find(std::string("zantor-sim: host broke the protocol: ") + c.stderrHas), std::string::npos)
        << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
}

INSTANTIATE_TEST_SUITE_P(Cases, BrokenHost, ::testing::ValuesIn(kBrokenHostCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zantor::simtest
