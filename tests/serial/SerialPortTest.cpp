#include "PtyPair.h"
#include "PtyRate.h"
#include "SerialPort.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <unistd.h>
#include <numeric>
#include <thread>

namespace zantor {
namespace {

using namespace std::chrono_literals;
using test::PtyPair;
using Clock = std::chrono::steady_clock;

class SerialPortTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(pty.Ok());
        port.SetReadTimeout(300ms);
        ASSERT_TRUE(port.Open(pty.SlavePath(), 19200)) << port.LastOpenError();
    }

    // Waits until the OS has the bytes queued on the port's side.
    void SendAndSettle(const std::vector<uint8_t>& bytes) {
        pty.Send(bytes);
        std::this_thread::sleep_for(30ms);
    }

    PtyPair pty;
    SerialPort port;
};

TEST_F(SerialPortTest, OpensRaw8N1AtTheRate) {
    const termios tio = pty.SlaveSettings();
    EXPECT_EQ(cfgetospeed(&tio), B19200);
    EXPECT_EQ(tio.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
    EXPECT_FALSE(tio.c_cflag & (PARENB | CSTOPB | CRTSCTS));
    EXPECT_FALSE(tio.c_lflag & (ICANON | ECHO | ISIG));
    EXPECT_FALSE(tio.c_iflag & (IXON | IXOFF | ICRNL | INLCR | ISTRIP));
    EXPECT_FALSE(tio.c_oflag & OPOST);
    EXPECT_EQ(port.Rate(), 19200);
    EXPECT_EQ(port.Name(), pty.SlavePath());
}

// A sequence's wait must not hold Ctrl-C up for its seconds.
TEST_F(SerialPortTest, AbortEndsAPauseAtOnce) {
    EXPECT_TRUE(port.Pause(1ms));
    std::jthread stopper([this] {
        std::this_thread::sleep_for(50ms);
        port.Abort();
    });
    const auto start = Clock::now();
    EXPECT_FALSE(port.Pause(5s));
    EXPECT_LT(Clock::now() - start, 2s);
    EXPECT_TRUE(port.Stopped());
}

TEST_F(SerialPortTest, CloseAndReopenAtAnotherRate) {
    port.Close();
    EXPECT_EQ(port.Rate(), 0);
    EXPECT_EQ(port.Name(), "");
    ASSERT_TRUE(port.Open(pty.SlavePath(), 115200)) << port.LastOpenError();
    EXPECT_EQ(cfgetospeed(&static_cast<const termios&>(pty.SlaveSettings())), B115200);
    port.SetRate(57600);
    EXPECT_EQ(port.Rate(), 57600);
    port.SetRate(0);  // not a rate the line can take
    port.SetRate(-250000);
    EXPECT_EQ(port.Rate(), 57600);
    termios tio = pty.SlaveSettings();
    EXPECT_EQ(cfgetospeed(&tio), B57600);
}

// Rates with a Bxxxx constant and rates without one, in place and at an
// open, each way round: what the line runs at is read from the kernel's
// own speed fields, both directions.
TEST_F(SerialPortTest, TakesRatesWithAndWithoutTheirOwnConstant) {
    const int32_t rates[] = {250000, 115200, 12345, 1000000, 250000, 6553500, 9600};
    for (const int32_t rate : rates) {
        EXPECT_TRUE(port.SetRate(rate)) << rate;
        EXPECT_EQ(port.Rate(), rate);
        EXPECT_EQ(test::RatesOf(pty.Master()).output, rate);
        EXPECT_EQ(test::RatesOf(pty.Master()).input, rate);
    }
    for (const int32_t rate : rates) {
        port.Close();
        ASSERT_TRUE(port.Open(pty.SlavePath(), rate)) << rate << ": " << port.LastOpenError();
        EXPECT_EQ(test::RatesOf(pty.Master()).output, rate);
        EXPECT_EQ(test::RatesOf(pty.Master()).input, rate);
        // Other settings leave a rate without a constant as it is.
        uint8_t byte = 0;
        port.SetReadTimeout(1ms);
        port.ReadBytes(&byte, 1);  // a wait changes the line's wake-up count
        EXPECT_EQ(test::RatesOf(pty.Master()).output, rate);
    }
    // Raw 8N1 at a rate without a constant too.
    ASSERT_EQ(port.Rate(), 9600);
    ASSERT_TRUE(port.SetRate(250000));
    const termios tio = pty.SlaveSettings();
    EXPECT_EQ(tio.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
    EXPECT_FALSE(tio.c_cflag & (PARENB | CSTOPB | CRTSCTS));
    EXPECT_FALSE(tio.c_lflag & (ICANON | ECHO | ISIG));
    std::vector<uint8_t> all(256);
    std::iota(all.begin(), all.end(), 0);
    port.Write(all.data(), all.size());
    EXPECT_EQ(pty.Receive(256), all);
}

TEST_F(SerialPortTest, OpenOnAnOpenPortChangesNothing) {
    SendAndSettle({1, 2, 3});
    uint8_t one = 0;
    ASSERT_EQ(port.ReadBytes(&one, 1), 1u);
    EXPECT_FALSE(port.Open("ttyS0", 9600));
    EXPECT_EQ(port.Rate(), 19200);
    EXPECT_EQ(port.Name(), pty.SlavePath());
    EXPECT_EQ(port.ReadBytes(&one, 1), 1u);  // still open, still queued
    EXPECT_EQ(one, 2);
}

TEST_F(SerialPortTest, SecondOpenOfAHeldPortIsRefused) {
    SerialPort other;
    EXPECT_FALSE(other.Open(pty.SlavePath(), 19200));
    EXPECT_NE(other.LastOpenError().find("in use"), std::string::npos) << other.LastOpenError();
    port.Close();
    EXPECT_TRUE(other.Open(pty.SlavePath(), 19200)) << other.LastOpenError();
}

TEST(SerialPortOpen, FailsOnNamesThatAreNoSerialPort) {
    const std::string file = ::testing::TempDir() + "plain-file-" + std::to_string(getpid());
    std::ofstream(file) << "x";
    PtyPair pty;
    const struct {
        std::string name;
        int32_t rate;
    } cases[] = {
        {"no-such-port-here", 19200}, {file, 19200},       {"/dev/null", 19200},
        {::testing::TempDir(), 19200}, {pty.SlavePath(), 0}, {pty.SlavePath(), -9600},
    };
    for (const auto& c : cases) {
        SerialPort port;
        EXPECT_FALSE(port.Open(c.name, c.rate)) << c.name;
        EXPECT_EQ(port.Rate(), 0) << c.name;
        EXPECT_EQ(port.Name(), "") << c.name;
        EXPECT_FALSE(port.LastOpenError().empty()) << c.name;
    }
    std::remove(file.c_str());
    // A failed open holds nothing: the port is free for the next one.
    SerialPort port;
    EXPECT_TRUE(port.Open(pty.SlavePath(), 19200)) << port.LastOpenError();
}

// The port may be someone's terminal: every close, a reopen at another rate
// among them, puts back the modes it had before the first open (the rate is
// left as the job set it).
TEST(SerialPortClose, PutsBackTheLineSettingsItFound) {
    PtyPair pty;
    ASSERT_TRUE(pty.Ok());
    pty.SetSpeed(B9600);
    const termios found = pty.SlaveSettings();
    auto expectFound = [&](const char* when) {
        const termios now = pty.SlaveSettings();
        EXPECT_EQ(now.c_iflag, found.c_iflag) << when;
        EXPECT_EQ(now.c_oflag, found.c_oflag) << when;
        EXPECT_EQ(now.c_cflag & ~CBAUD, found.c_cflag & ~CBAUD) << when;
        EXPECT_EQ(now.c_lflag, found.c_lflag) << when;
        EXPECT_TRUE(std::equal(std::begin(now.c_cc), std::end(now.c_cc), std::begin(found.c_cc))) << when;
    };
    SerialPort port;
    port.SetReadTimeout(50ms);
    ASSERT_TRUE(port.Open(pty.SlavePath(), 19200)) << port.LastOpenError();
    port.SetRate(57600);
    uint8_t byte = 0;
    port.ReadBytes(&byte, 1);  // a wait sets the line's wake-up count
    port.Close();
    expectFound("after a close");
    ASSERT_TRUE(port.Open(pty.SlavePath(), 115200)) << port.LastOpenError();
    port.Close();
    expectFound("after a reopen at another rate and its close");
    ASSERT_TRUE(port.Open(pty.SlavePath(), 250000)) << port.LastOpenError();
    port.ReadBytes(&byte, 1);
    port.Close();
    expectFound("after a reopen at a rate without a constant and its close");
    EXPECT_EQ(test::RatesOf(pty.Master()).output, 250000);
}

TEST_F(SerialPortTest, EveryByteValueCrossesUnchangedBothWays) {
    std::vector<uint8_t> all(256);
    std::iota(all.begin(), all.end(), 0);
    port.Write(all.data(), 256);
    EXPECT_EQ(pty.Receive(256), all);

    // Twice over, so that XON/XOFF, CR, LF and Ctrl-Z each arrive mid-stream.
    std::vector<uint8_t> twice = all;
    twice.insert(twice.end(), all.begin(), all.end());
    pty.Send(twice);
    uint8_t in[256];
    for (int round = 0; round < 2; ++round) {
        ASSERT_EQ(port.ReadBytes(in, 256), 256u);
        EXPECT_EQ(std::vector<uint8_t>(in, in + 256), all);
    }
}

TEST_F(SerialPortTest, AWriteOfMoreThan256BytesGoesOutWhole) {
    std::vector<uint8_t> long_(1000);
    for (std::size_t i = 0; i < long_.size(); ++i) long_[i] = static_cast<uint8_t>(i * 7);
    port.Write(long_.data(), long_.size());
    EXPECT_EQ(pty.Receive(1001, 500ms), long_);
}

TEST_F(SerialPortTest, ReadAvailableTakesWhatIsQueuedUpToItsMaximum) {
    std::string text;
    SendAndSettle({0x00});
    port.ReadAvailable(1, text);
    EXPECT_EQ(text, std::string(1, '\0'));

    SendAndSettle({7, 8, 9});
    port.ReadAvailable(1, text);
    EXPECT_EQ(text, "\x07");
    port.ReadAvailable(10, text);
    EXPECT_EQ(text, "\x08\x09");

    SendAndSettle(std::vector<uint8_t>(300, 0x41));
    port.ReadAvailable(1000, text);
    EXPECT_EQ(text.size(), 256u);
    port.ReadAvailable(1000, text);
    EXPECT_EQ(text.size(), 44u);
}

TEST_F(SerialPortTest, ReadAvailableOnASilentLineGivesUpAfterItsPolls) {
    std::string text = "stale";
    const auto start = Clock::now();
    port.ReadAvailable(1, text);
    const auto waited = Clock::now() - start;
    EXPECT_EQ(text, "");
    EXPECT_GE(waited, 400ms);
    EXPECT_LT(waited, 2000ms);
}

TEST_F(SerialPortTest, ReadBytesDeliversTheCountAndLeavesTheRestQueued) {
    std::vector<uint8_t> forty(40);
    std::iota(forty.begin(), forty.end(), 1);
    SendAndSettle(forty);
    uint8_t buffer[40] = {};
    ASSERT_EQ(port.ReadBytes(buffer, 16), 16u);
    EXPECT_EQ(buffer[0], 1);
    EXPECT_EQ(buffer[15], 16);
    ASSERT_EQ(port.ReadBytes(buffer, 24), 24u);
    EXPECT_EQ(buffer[0], 17);
    EXPECT_EQ(buffer[23], 40);
    EXPECT_EQ(port.ReadBytes(buffer, 0), 0u);
}

TEST_F(SerialPortTest, ReadBytesWaitsForAnAnswerThatArrivesInPieces) {
    std::thread chip([&] {
        for (uint8_t piece = 0; piece < 4; ++piece) {
            std::this_thread::sleep_for(20ms);
            pty.Send(std::vector<uint8_t>(64, piece));
        }
    });
    uint8_t page[256] = {};
    EXPECT_EQ(port.ReadBytes(page, 256), 256u);
    chip.join();
    EXPECT_EQ(page[0], 0);
    EXPECT_EQ(page[255], 3);
}

TEST_F(SerialPortTest, ReadBytesAbove256WaitsForAllAndDeliversTheFirst256) {
    std::vector<uint8_t> bytes(300);
    std::iota(bytes.begin(), bytes.end(), 0);
    pty.Send(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 280));
    uint8_t buffer[300] = {};
    EXPECT_EQ(port.ReadBytes(buffer, 300), 0u);  // 280 of 300 before the time-out
    pty.Send(std::vector<uint8_t>(bytes.begin() + 280, bytes.end()));
    ASSERT_EQ(port.ReadBytes(buffer, 300), 256u);
    EXPECT_EQ(buffer[255], 255);
    ASSERT_EQ(port.ReadBytes(buffer, 44), 44u);
    EXPECT_EQ(buffer[0], 0);  // byte 256 of the stream
}

// A page's echo and its status byte: gathered in one wait, then read in two.
TEST_F(SerialPortTest, AwaitBytesGathersAnAnswerLongerThanOneReadAndKeepsIt) {
    std::vector<uint8_t> answer(257);
    std::iota(answer.begin(), answer.end(), 0);
    answer.back() = 0x53;
    std::thread chip([&] {
        pty.Send(std::vector<uint8_t>(answer.begin(), answer.begin() + 100));
        std::this_thread::sleep_for(30ms);
        pty.Send(std::vector<uint8_t>(answer.begin() + 100, answer.end()));
    });
    EXPECT_TRUE(port.AwaitBytes(257));
    chip.join();
    uint8_t echo[256] = {};
    ASSERT_EQ(port.ReadBytes(echo, 256), 256u);
    EXPECT_EQ(echo[255], 255);
    uint8_t status = 0;
    ASSERT_EQ(port.ReadBytes(&status, 1), 1u);
    EXPECT_EQ(status, 0x53);
    // A short answer: false within the time-out, and what came is kept.
    pty.Send({7, 8});
    EXPECT_FALSE(port.AwaitBytes(3));
    uint8_t two[2] = {};
    ASSERT_EQ(port.ReadBytes(two, 2), 2u);
    EXPECT_EQ(two[1], 8);
}

TEST_F(SerialPortTest, ReadBytesOnASilentLineTimesOutAndLeavesTheBufferAlone) {
    uint8_t buffer[4] = {9, 9, 9, 9};
    const auto start = Clock::now();
    EXPECT_EQ(port.ReadBytes(buffer, 4), 0u);
    const auto waited = Clock::now() - start;
    EXPECT_GE(waited, 290ms);
    EXPECT_LT(waited, 1500ms);
    EXPECT_EQ(buffer[0], 9);
}

TEST_F(SerialPortTest, AClosedPortDoesNothingAtOnce) {
    port.Close();
    port.Close();  // closing twice only resets the fields
    uint8_t buffer[1] = {5};
    std::string text = "x";
    const auto start = Clock::now();
    EXPECT_EQ(port.ReadBytes(buffer, 1), 0u);
    port.ReadAvailable(1, text);
    port.Write(buffer, 1);
    // Under the 300 ms a single wait would take, with room for a busy machine.
    EXPECT_LT(Clock::now() - start, 250ms);
    EXPECT_EQ(text, "");
    EXPECT_EQ(buffer[0], 5);
    EXPECT_TRUE(pty.Receive(1, 50ms).empty());
}

TEST_F(SerialPortTest, AnUnpluggedLineEndsWaitsAtOnce) {
    port.SetReadTimeout(10s);
    std::thread unplug([&] {
        std::this_thread::sleep_for(50ms);
        pty.CloseMaster();
    });
    uint8_t buffer[16];
    const auto start = Clock::now();
    EXPECT_EQ(port.ReadBytes(buffer, 16), 0u);
    unplug.join();
    std::string text;
    port.ReadAvailable(1, text);
    port.Write(buffer, 16);
    EXPECT_EQ(text, "");
    EXPECT_LT(Clock::now() - start, 1s);
    port.Close();
}

// A one-byte answer is awaited on the line; a long one at a slow rate is
// first slept through, and an abort must end that sleep too.
TEST_F(SerialPortTest, AbortFromAnotherThreadEndsAWaitForGood) {
    port.SetReadTimeout(10s);
    port.SetRate(300);  // 33 ms a byte: a page's echo would be slept for seconds
    std::thread quitting([&] {
        std::this_thread::sleep_for(50ms);
        port.Abort();
    });
    uint8_t buffer[256];
    const auto start = Clock::now();
    EXPECT_EQ(port.ReadBytes(buffer, 256), 0u);
    quitting.join();
    EXPECT_LT(Clock::now() - start, 1s);
    EXPECT_EQ(port.ReadBytes(buffer, 1), 0u);
    const std::string name = port.Name();
    port.Close();
    EXPECT_FALSE(port.Open(name, 19200));  // an ending job must not reopen
}

}  // namespace
}  // namespace zantor
