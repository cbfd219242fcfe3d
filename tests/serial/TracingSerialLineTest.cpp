// The trace of a serial line, over a real pseudo-terminal: what each line of
// the file says, in what order, and that it is all there while the port is
// still in use.
#include "PtyPair.h"
#include "SerialPort.h"
#include "TracingSerialLine.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <thread>

namespace zantor {
namespace {

using namespace std::chrono_literals;
using test::PtyPair;

class TracingSerialLineTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(pty.Ok());
        std::string error;
        trace = TraceFile::Create(path, error);
        ASSERT_TRUE(trace) << error;
        port = std::make_unique<SerialPort>(MakeTracingSerialLine(MakeSystemSerialLine(), trace));
        port->SetReadTimeout(300ms);
        ASSERT_TRUE(port->Open(pty.SlavePath(), 19200)) << port->LastOpenError();
    }
    void TearDown() override { std::filesystem::remove(path); }

    // The file's lines after the header, each without its time stamp;
    // every stamp is checked for its form and order on the way.
    std::vector<std::string> Lines() {
        std::ifstream in(path);
        std::vector<std::string> lines;
        const std::regex stamped(R"( *(\d+)\.(\d{6}) (.*))");
        double last = 0;
        for (std::string line; std::getline(in, line);) {
            if (line.starts_with("#")) continue;
            std::smatch parts;
            EXPECT_TRUE(std::regex_match(line, parts, stamped)) << line;
            if (parts.empty()) continue;
            const double at = std::stod(parts[1].str() + "." + parts[2].str());
            EXPECT_GE(at, last) << line;
            last = at;
            lines.push_back(parts[3]);
        }
        return lines;
    }

    void Send(std::vector<uint8_t> bytes) { port->Write(bytes.data(), bytes.size()); }

    PtyPair pty;
    std::string path = ::testing::TempDir() + "trace-" + std::to_string(getpid()) + ".txt";
    std::shared_ptr<TraceFile> trace;
    std::unique_ptr<SerialPort> port;
};

TEST_F(TracingSerialLineTest, OneLinePerRunOfOneDirectionAndEveryEvent) {
    // Three writes of one byte each make one run, as an inquiry frame goes out.
    for (uint8_t byte : {0x3F, 0x41, 0x7F}) Send({byte});
    EXPECT_EQ(pty.Receive(3).size(), 3u);
    pty.Send({0x06, 0x20});
    uint8_t answer[2] = {};
    ASSERT_EQ(port->ReadBytes(answer, 2), 2u);
    // 20 bytes at once: wrapped after 16.
    std::vector<uint8_t> frame(20);
    for (std::size_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<uint8_t>(0x30 + i);
    Send(frame);
    port->SetRate(57600);
    port->SetRate(0);  // no line takes it
    port->Close();

    const std::vector<std::string> want = {
        "== open " + pty.SlavePath() + " at 19200 bit/s",
        // A pseudo-terminal has no driver setting and no adapter behind it.
        "== the driver has no low-latency setting",
        "-> 3F 41 7F                                        |?A.|",
        "<- 06 20                                           |. |",
        "-> 30 31 32 33 34 35 36 37 38 39 3A 3B 3C 3D 3E 3F |0123456789:;<=>?|",
        "-> 40 41 42 43                                     |@ABC|",
        "== rate 57600 bit/s",
        "== rate 0 bit/s refused by the system, still 57600 bit/s",
        "== close",
    };
    EXPECT_EQ(Lines(), want);
}

TEST_F(TracingSerialLineTest, RepeatedLinesAndEmptyWaitsAreToldOnce) {
    Send(std::vector<uint8_t>(64, 0x00));
    std::string text;
    port->ReadAvailable(1, text);  // 101 polls on a silent line
    EXPECT_EQ(text, "");
    uint8_t byte = 0;
    EXPECT_EQ(port->ReadBytes(&byte, 1), 0u);  // one wait, to the timeout
    pty.Send(std::vector<uint8_t>(40, 0xFF));
    uint8_t echo[40];
    ASSERT_EQ(port->ReadBytes(echo, 40), 40u);
    port->Close();

    const std::vector<std::string> lines = Lines();
    ASSERT_EQ(lines.size(), 9u) << ::testing::PrintToString(lines);
    EXPECT_EQ(lines[2], "-> 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 |................|");
    EXPECT_EQ(lines[3], "-> * 3 more lines alike (48 bytes)");
    // The polls and the wait that followed them, which nothing broke.
    EXPECT_TRUE(std::regex_match(lines[4], std::regex(R"(== nothing came for \d+\.\d{3} s \(102 waits timed out\))")))
        << lines[4];
    EXPECT_EQ(lines[5], "<- FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF |................|");
    EXPECT_EQ(lines[6], "<- * 1 more line alike (16 bytes)");
    EXPECT_EQ(lines[7], "<- FF FF FF FF FF FF FF FF                         |........|");
    EXPECT_EQ(lines[8], "== close");
}

// A line that is still in use has its trace on disk up to the last answer
// the host waits for: a program killed now leaves all of it.
TEST_F(TracingSerialLineTest, WhatWasSentIsInTheFileWhileTheHostWaits) {
    Send({0x40});
    std::thread host([&] {
        uint8_t byte = 0;
        port->ReadBytes(&byte, 1);
    });
    std::this_thread::sleep_for(150ms);
    const std::vector<std::string> during = Lines();
    port->Abort();
    host.join();
    ASSERT_EQ(during.size(), 3u);
    EXPECT_EQ(during[2], "-> 40                                              |@|");
    const std::vector<std::string> after = Lines();
    ASSERT_EQ(after.size(), 4u) << ::testing::PrintToString(after);
    // Stopped, not unplugged: no line went away.
    EXPECT_EQ(after[3], "== abort: the job is being stopped");
}

TEST_F(TracingSerialLineTest, AnOpenThatFailsAndALineThatGoesAway) {
    pty.CloseMaster();
    uint8_t byte = 0;
    EXPECT_EQ(port->ReadBytes(&byte, 1), 0u);
    EXPECT_TRUE(port->LineLost());
    port->Close();
    EXPECT_FALSE(port->Open("/dev/no-such-port-here", 19200));
    const std::vector<std::string> lines = Lines();
    ASSERT_EQ(lines.size(), 5u) << ::testing::PrintToString(lines);
    EXPECT_EQ(lines[2], "== the line went away");
    EXPECT_EQ(lines[3], "== close");
    EXPECT_TRUE(lines[4].starts_with("== open /dev/no-such-port-here at 19200 bit/s failed: ")) << lines[4];
}

// A pseudo-terminal has no modem lines: the trace says so and when.
TEST_F(TracingSerialLineTest, ARefusedModemLineIsTold) {
    std::string why;
    EXPECT_FALSE(port->HasModemLines(why));
    EXPECT_FALSE(port->SetModemLine(ModemLine::Dtr, true, why));
    const std::vector<std::string> lines = Lines();
    ASSERT_EQ(lines.size(), 4u) << ::testing::PrintToString(lines);
    const std::string enotty = std::strerror(ENOTTY);
    EXPECT_EQ(lines[2], "== no DTR/RTS lines: the port cannot report its modem lines (" + enotty + ")");
    EXPECT_EQ(lines[3], "== DTR asserted failed: cannot change DTR: " + enotty);
}

TEST(TraceFile, ThatCannotBeWrittenSaysWhy) {
    std::string error;
    EXPECT_EQ(TraceFile::Create("/no-such-folder/trace.txt", error), nullptr);
    EXPECT_EQ(error, "cannot write the trace file /no-such-folder/trace.txt: No such file or directory");
}

}  // namespace
}  // namespace zantor
