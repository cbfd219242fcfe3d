// Fault options as a correct host sees them: the wrong answer arrives where
// it should, the host can leave, and the simulator ends cleanly.
#include "SimRun.h"
#include "TestHost.h"

#include <gtest/gtest.h>

#include <functional>

namespace zantor::simtest {
namespace {

using namespace std::chrono_literals;

// Runs the simulator once per table entry with a fault option switched on and lets a scripted host
// talk to it over the line. An entry pairs a device and its options with a script, which checks
// the bytes on the line, and with a function giving the flash image expected afterwards. The test
// body starts the process, runs the script against a fresh host, destroys that host, waits for
// exit status 0 and only then compares the image.
struct FaultCase {
    const char* name;
    const char* device;
    std::vector<std::string> options;
    std::function<void(TestHost&, const std::string&)> script;
    std::function<Bytes()> image;  // what the flash must hold afterwards
};

Bytes Erased() { return ExpectedImage({}); }

// The page number goes out high byte first, so page 4 is 00 04, followed by 256 data bytes. A full
// answer is the echoed data and one status byte, 0x53 for success. The hang-up case relies on an
// empty result when the line drops.
Bytes PageFrameAnswer(TestHost& host, unsigned page) {
    host.Send({uint8_t(page >> 8), uint8_t(page)});
    host.Send(PatternPage(page));
    return host.Receive(257);
}

// Frames carry 128 bytes at a byte address: page 7, half 1 is 7 * 256 + 128 = 1920. The answer is
// 0x06 when the frame is taken and 0x15 when it is refused.
Bytes ProgramHalf(TestHost& host, unsigned page, unsigned half) {
    host.Send(ProgrammingFrame(page * 256 + half * 128, PatternHalf(page, half)));
    return host.Receive(1);
}

// Names become test names, so they must be unique and free of the slashes and blanks found in
// device names. An option must apply to the family of its device, or the parser refuses the
// command line.
const FaultCase kCases[] = {
    {"AnswerThirdBurst", "H8/3052F", {"--answer-burst", "3"},
     [](TestHost& host, const std::string& path) {
         ASSERT_TRUE(host.Open(path, kHandshakeRate));
         unsigned answeredAt = 0;
         ASSERT_NO_FATAL_FAILURE(Handshake(host, 256, 0xAA, answeredAt));
         EXPECT_EQ(answeredAt, 3u);
     },
     Erased},
    {"NoBurstAnswered", "H8/3052F", {"--answer-burst", "never"},
     [](TestHost& host, const std::string& path) {
         ASSERT_TRUE(host.Open(path, kHandshakeRate));
         for (int burst = 1; burst <= 6; ++burst) {
             host.Send(Bytes(256, 0x00));
             EXPECT_EQ(host.Poll(), "") << "burst " << burst;
         }
     },
     Erased},
    {"BurstAnsweredWithFF", "H8/3069F 20MHz", {"--burst-answer", "0xFF"},
     [](TestHost& host, const std::string& path) {
         ASSERT_TRUE(host.Open(path, kHandshakeRate));
         host.Send(Bytes(30, 0x00));
         EXPECT_EQ(host.Poll(), "\xFF");
     },
     Erased},
    {"BurstAnsweredTwice", "SH/7045F", {"--burst-double-zero"},
     [](TestHost& host, const std::string& path) {
         ASSERT_TRUE(host.Open(path, kHandshakeRate));
         host.Send(Bytes(256, 0x00));
         // Built with a length of one, because a zero byte in a plain literal would end the string
         // and compare equal to silence.
         EXPECT_EQ(host.Poll(), std::string(1, '\0'));
         EXPECT_EQ(host.Exchange({0x55}, 1), Bytes{0x00});  // the second zero, where 0xAA belongs
     },
     Erased},
    {"WrongAnswerToU", "H8/3069F 25MHz", {"--u-answer", "170"},
     [](TestHost& host, const std::string& path) {
         ASSERT_TRUE(host.Open(path, kHandshakeRate));
         host.Send(Bytes(30, 0x00));
         ASSERT_EQ(host.Poll(), std::string(1, '\0'));
         // 170 is 0xAA, the answer the classic devices give to 0x55; the other handshakes with
         // this chip expect 0xE6.
         EXPECT_EQ(host.Exchange({0x55}, 1), Bytes{0xAA});
     },
     Erased},
    {"MonitorCheckAnswer", "SH/7706A", {"--check-answer", "0x32"},
     [](TestHost& host, const std::string& path) {
         ASSERT_TRUE(host.Open(path, kMonitorRate));
         EXPECT_EQ(host.Exchange({'1'}, 1), Bytes{0x32});
     },
     Erased},
    {"EraseCountFive", "SH/7706A", {"--erase-count", "5"},
     [](TestHost& host, const std::string& path) {
         ASSERT_TRUE(host.Open(path, kMonitorRate));
         ASSERT_EQ(host.Exchange({'1'}, 1), Bytes{'1'});
         const Bytes erase = host.Exchange({'E'}, 4);
         ASSERT_EQ(erase.size(), 4u);
         EXPECT_EQ(erase[0], 5);
         // The count says five, but just two bytes come before the closing 'S', so a host that
         // waited for five of them would wait in vain.
         EXPECT_NE(erase[1], 'S');
         EXPECT_NE(erase[2], 'S');
         EXPECT_EQ(erase[3], 'S');
         host.SetTimeout(100ms);
         EXPECT_TRUE(host.Receive(1).empty()) << "bytes after the closing 'S'";
     },
     Erased},
    {"WrongAcceptByteNeedsNoReopen", "H8/3068F", {"--accept-byte", "0x55"},
     [](TestHost& host, const std::string& path) {
         // Without a reopen wait the simulator ends at once, well inside --wait 5.
         ASSERT_TRUE(host.Open(path, kHandshakeRate));
         unsigned burst = 0;
         ASSERT_NO_FATAL_FAILURE(Handshake(host, 256, 0xAA, burst));
         // The program length goes out high byte first, each byte echoed: 08 00 is 2048, which the
         // 128 blocks of 16 bytes below add up to.
         ASSERT_EQ(host.Exchange({0x08}, 1), Bytes{0x08});
         ASSERT_EQ(host.Exchange({0x00}, 1), Bytes{0x00});
         for (int block = 0; block < 128; ++block) {
             host.Send(Bytes(16, uint8_t(block)));
             ASSERT_EQ(host.Receive(16).size(), 16u);
         }
         EXPECT_EQ(host.Receive(1), Bytes{0x55});
     },
     Erased},
    {"StatusByteOfPageOne", "H8/3052F", {"--status-byte", "1:0x45"},
     [](TestHost& host, const std::string& path) {
         ASSERT_NO_FATAL_FAILURE(ClassicEntry(host, path));
         ASSERT_EQ(PageFrameAnswer(host, 0).back(), 0x53);
         const Bytes answer = PageFrameAnswer(host, 1);
         ASSERT_EQ(answer.size(), 257u);
         // The echo must still be right. The image expected below holds page 0 alone, so a page
         // answered with this status is not kept.
         EXPECT_TRUE(std::equal(answer.begin(), answer.end() - 1, PatternPage(1).begin()));
         EXPECT_EQ(answer.back(), 0x45);
     },
     [] { return ExpectedImage({{0, PatternPage(0)}}); }},
    {"EchoChangedAtOffsetTen", "SH/7706A", {"--echo-change", "4:10"},
     [](TestHost& host, const std::string& path) {
         ASSERT_NO_FATAL_FAILURE(MonitorEntry(host, path));
         const PageData page = PatternPage(4);
         Bytes expected(page.begin(), page.end());
         // Option 4:10 inverts byte 10 in the echo of page 4. The status stays 0x53 and the image
         // holds the unchanged page, so just the echo is wrong.
         expected[10] ^= 0xFF;
         expected.push_back(0x53);
         EXPECT_EQ(PageFrameAnswer(host, 4), expected);
     },
     [] { return ExpectedImage({{4, PatternPage(4)}}); }},
    {"NakSecondProgrammingFrame", "H8/3069F 25MHz", {"--nak-frame", "2"},
     [](TestHost& host, const std::string& path) {
         ASSERT_NO_FATAL_FAILURE(InquiryEntry(host, path, 2500, 6));
         EXPECT_EQ(ProgramHalf(host, 7, 0), Bytes{0x06});
         EXPECT_EQ(ProgramHalf(host, 7, 1), Bytes{0x15});
     },
     [] {
         Bytes image = ExpectedImage({{7, PatternPage(7)}});
         std::fill(image.begin() + 7 * 256 + 128, image.begin() + 8 * 256, 0xFF);
         return image;
     }},
    {"NakEndFrame", "H8/3069F 20MHz", {"--nak-frame", "end"},
     [](TestHost& host, const std::string& path) {
         ASSERT_NO_FATAL_FAILURE(InquiryEntry(host, path, 2000, 3));
         EXPECT_EQ(ProgramHalf(host, 9, 0), Bytes{0x06});
         EXPECT_EQ(ProgramHalf(host, 9, 1), Bytes{0x06});
         // The last byte brings the low byte of the sum to zero: 0x50 + 4 * 0xFF + 0xB4 = 0x500.
         // Refusing this frame does not undo the two halves already acknowledged.
         EXPECT_EQ(host.Exchange({0x50, 0xFF, 0xFF, 0xFF, 0xFF, 0xB4}, 1), Bytes{0x15});
     },
     [] { return ExpectedImage({{9, PatternPage(9)}}); }},
    {"QueryDeviceRefusedEveryTime", "H8/3069F 25MHz", {"--fail-command", "20"},
     [](TestHost& host, const std::string& path) {
         ASSERT_TRUE(host.Open(path, kHandshakeRate));
         unsigned burst = 0;
         ASSERT_NO_FATAL_FAILURE(Handshake(host, 30, 0xE6, burst));
         for (int tries = 1; tries <= 64; ++tries) {
             const Bytes answer = host.Exchange({0x20}, 2);
             ASSERT_EQ(answer.size(), 2u) << "try " << tries;
             // A refusal is the command with bit 7 set, 0x20 giving 0xA0, plus a code left open
             // here. The 64 tries show that the fault does not wear off.
             EXPECT_EQ(answer[0], 0xA0) << "try " << tries;
         }
     },
     Erased},
    {"SetBitRateRefused", "H8/3069F 20MHz", {"--fail-command", "0x3F"},
     [](TestHost& host, const std::string& path) {
         // The last argument stops the entry just before command 0x3F, so that the script sends it
         // itself and sees the raw answer.
         ASSERT_NO_FATAL_FAILURE(InquiryEntry(host, path, 2000, 3, 0x3F));
         host.Send(BitRateFrame(57600, 2000));
         const Bytes answer = host.Receive(2);
         ASSERT_EQ(answer.size(), 2u);
         EXPECT_EQ(answer[0], 0xBF);
     },
     Erased},
    {"EraseRefused", "H8/3069F 25MHz", {"--fail-command", "64"},
     [](TestHost& host, const std::string& path) {
         ASSERT_NO_FATAL_FAILURE(InquiryEntry(host, path, 2500, 6, 0x40));
         EXPECT_EQ(host.Exchange({0x40}, 1), Bytes{0x15});
     },
     Erased},
    {"EraseRefusedWithACode", "H8/3069F 25MHz", {"--fail-command", "40:0x51"},
     [](TestHost& host, const std::string& path) {
         ASSERT_NO_FATAL_FAILURE(InquiryEntry(host, path, 2500, 6, 0x40));
         // With a code given, the answer is 0xC0 and that code, not the single 0x15 of the case
         // above. The extra parentheses keep the macro from splitting the braces at the comma.
         EXPECT_EQ(host.Exchange({0x40}, 2), (Bytes{0xC0, 0x51}));
     },
     Erased},
    {"ProgrammingUnitZero", "H8/3069F 25MHz", {"--program-unit", "0"},
     [](TestHost& host, const std::string& path) {
         ASSERT_NO_FATAL_FAILURE(InquiryEntry(host, path, 2500, 6, 0x27));
         // The unit is the two zero bytes. 0x37 + 0x02 + 0xC7 = 0x100, so the checksum holds and
         // only the content is odd.
         EXPECT_EQ(host.Exchange({0x27}, 5), (Bytes{0x37, 0x02, 0x00, 0x00, 0xC7}));
     },
     Erased},
    {"DeviceListWithoutTarget", "H8/3069F 20MHz", {"--no-hd64f3069"},
     [](TestHost& host, const std::string& path) {
         ASSERT_TRUE(host.Open(path, kHandshakeRate));
         unsigned burst = 0;
         ASSERT_NO_FATAL_FAILURE(Handshake(host, 30, 0xE6, burst));
         Bytes list;
         ASSERT_NO_FATAL_FAILURE(QueryDevice(host, list));
         ASSERT_FALSE(list.empty());
         EXPECT_GE(list[0], 1);
         EXPECT_EQ(CodeFor(list, "HD64F3069"), "");
     },
     Erased},
    {"SilentAfterHandshakeAndOneCommand", "H8/3069F 25MHz", {"--silent-after", "32"},
     [](TestHost& host, const std::string& path) {
         // 30 zeros and 0x55 are answered; 0x20, the 32nd byte, is not.
         ASSERT_TRUE(host.Open(path, kHandshakeRate));
         unsigned burst = 0;
         ASSERT_NO_FATAL_FAILURE(Handshake(host, 30, 0xE6, burst));
         host.SetTimeout(300ms);
         EXPECT_TRUE(host.Exchange({0x20}, 1).empty());
         EXPECT_TRUE(host.Exchange({0x20}, 1).empty());
     },
     Erased},
    {"HangupAfterFirstPage", "SH/7706A", {"--hangup-after", "261"},
     [](TestHost& host, const std::string& path) {
         // '1', 'E' and page 3 (258 bytes) are answered; the 261st byte, the
         // first of the next frame, drops the line and the host's wait ends at once.
         ASSERT_NO_FATAL_FAILURE(MonitorEntry(host, path));
         ASSERT_EQ(PageFrameAnswer(host, 3).back(), 0x53);
         const auto start = std::chrono::steady_clock::now();
         EXPECT_TRUE(PageFrameAnswer(host, 4).empty());
         EXPECT_LT(std::chrono::steady_clock::now() - start, 1s) << "waited for a time-out, not a hang-up";
     },
     [] { return ExpectedImage({{3, PatternPage(3)}}); }},
};

class Fault : public ::testing::TestWithParam<FaultCase> {};

TEST_P(Fault, HostSeesItAndSimulatorEndsCleanly) {
    const FaultCase& c = GetParam();
    SimRun sim(c.device, c.options);
    ASSERT_FALSE(sim.LinePath().empty()) << sim.Process().Stderr();
    {
        // The inner scope destroys the host before the wait for the exit, so no open host holds
        // the line while the simulator should be ending.
        TestHost host;
        ASSERT_NO_FATAL_FAILURE(c.script(host, sim.LinePath()));
    }
    EXPECT_EQ(sim.Process().WaitExit(3s), 0) << sim.Process().Stderr();
    // -1 means no difference. The image is read after the process has ended, so nothing is still
    // being written to it.
    EXPECT_EQ(FirstDifference(sim.Image(), c.image()), -1);
}

INSTANTIATE_TEST_SUITE_P(Cases, Fault, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zantor::simtest
