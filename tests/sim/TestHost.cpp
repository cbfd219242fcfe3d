/*
 * Plays the host's part of a write job over one SerialPort. TestHost moves raw bytes, the frame
 * functions add sizes and checksums, and the entry functions chain the exchanges that bring the
 * chip to a given state. Each step relies on the state the previous one left, so a missing or
 * wrong answer mostly ends the function through a fatal assertion. The page writers come last and
 * expect a line that an entry function has already opened and set to the right rate.
 */
#include "TestHost.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>

namespace zantor::simtest {

namespace {

constexpr std::chrono::milliseconds kReadTimeout{2000};
constexpr unsigned kMostBursts = 6;
constexpr std::size_t kBootProgramSize = 2048;
constexpr std::size_t kBootBlock = 16;

// A wrong answer is recorded as a non-fatal failure, so the caller carries on with its next
// command.
void ExpectAck(TestHost& host, std::initializer_list<uint8_t> command, const char* what) {
    EXPECT_EQ(host.Exchange(command, 1), Bytes{0x06}) << what;
}

// An inquiry answer: response byte, size, data, checksum. Returns the data.
Bytes InquiryAnswer(TestHost& host, uint8_t command) {
    host.Send({command});
    // The second byte tells how much follows, so the header is read by itself. Without both bytes
    // there is no length to go by, and the result is empty.
    const Bytes head = host.Receive(2);
    EXPECT_EQ(head.size(), 2u);
    if (head.size() != 2) return {};
    // The response byte is the command plus 0x10: 0x20 is answered by 0x30.
    EXPECT_EQ(head[0], command + 0x10);
    // One more than the size, for the checksum, which is dropped again before the data is
    // returned.
    Bytes rest = host.Receive(head[1] + 1u);
    EXPECT_EQ(rest.size(), head[1] + 1u);
    Bytes all = head;
    all.insert(all.end(), rest.begin(), rest.end());
    EXPECT_EQ(Checksum(all), 0) << "answer to " << int(command) << " sums wrong";
    if (!rest.empty()) rest.pop_back();
    return rest;
}

}  // namespace

bool TestHost::Open(const std::string& path, int rate) {
    port_.SetReadTimeout(kReadTimeout);
    return port_.Open(path, rate);
}

void TestHost::Send(std::span<const uint8_t> bytes) {
    // Write gets at most kBufferSize bytes at a time, so longer input goes out in several pieces.
    for (std::size_t at = 0; at < bytes.size(); at += SerialPort::kBufferSize) {
        const auto count = std::min<std::size_t>(SerialPort::kBufferSize, bytes.size() - at);
        port_.Write(bytes.data() + at, static_cast<uint32_t>(count));
    }
}

Bytes TestHost::Receive(std::size_t count) {
    Bytes got;
    while (got.size() < count) {
        uint8_t buffer[SerialPort::kBufferSize];
        // Never asks for more than is still missing, so bytes past `count` are left for the next
        // call.
        const auto want = std::min<std::size_t>(sizeof buffer, count - got.size());
        const uint32_t n = port_.ReadBytes(buffer, static_cast<uint32_t>(want));
        if (n == 0) break;
        got.insert(got.end(), buffer, buffer + n);
    }
    return got;
}

TestHost::Seen TestHost::ReceiveSeen(std::size_t count) {
    Seen seen;
    // One deadline covers the whole call here, whereas Receive gives each of its reads the timeout
    // afresh.
    const auto deadline = std::chrono::steady_clock::now() + kReadTimeout;
    // ReadAvailable hands over what has landed, as soon as anything has.
    while (seen.bytes.size() < count && std::chrono::steady_clock::now() < deadline) {
        std::string text;
        port_.ReadAvailable(static_cast<uint32_t>(std::min<std::size_t>(SerialPort::kBufferSize, count - seen.bytes.size())),
                            text);
        if (text.empty()) continue;
        seen.last = std::chrono::steady_clock::now();
        if (seen.bytes.empty()) seen.first = seen.last;
        seen.bytes.insert(seen.bytes.end(), text.begin(), text.end());
    }
    return seen;
}

Bytes TestHost::Exchange(std::initializer_list<uint8_t> bytes, std::size_t answer) {
    Send(bytes);
    return Receive(answer);
}

// Empty means that nothing came. A zero byte gives a string of length 1, which is how Handshake
// tells an answer of 0x00 from silence.
std::string TestHost::Poll() {
    std::string text;
    port_.ReadAvailable(1, text);
    return text;
}

PageData PatternPage(unsigned seed) {
    PageData page{};
    // Neighbouring seeds shift the bytes by 7, so pages differ, but seeds 256 apart give the same
    // page. For seed 1, byte 16 is 7 + 208 + 2 = 217.
    for (std::size_t i = 0; i < page.size(); ++i) page[i] = static_cast<uint8_t>(seed * 7 + i * 13 + (i >> 3));
    const uint8_t mangled[] = {0x0D, 0x0A, 0x11, 0x13, 0x03, 0x7F, 0x00, 0xFF};
    // These land on bytes 8 to 15 of every page, so only the first half carries them.
    std::copy(std::begin(mangled), std::end(mangled), page.begin() + 8);
    return page;
}

Bytes PatternHalf(unsigned seed, unsigned half) {
    const PageData page = PatternPage(seed);
    return Bytes(page.begin() + half * 128, page.begin() + half * 128 + 128);
}

Bytes ExpectedImage(const Pages& pages) {
    // Pages missing from the map stay 0xFF, as erased flash reads. Page numbers must stay below
    // 2048, since 2048 * 256 is the whole image.
    Bytes image(kFlashSize, 0xFF);
    for (const auto& [page, data] : pages) std::copy(data.begin(), data.end(), image.begin() + page * 256);
    return image;
}

uint8_t Checksum(std::span<const uint8_t> bytes) {
    return static_cast<uint8_t>(std::accumulate(bytes.begin(), bytes.end(), 0u));
}

Bytes WithChecksum(Bytes frame) {
    // The negated sum brings the total to 0 modulo 256, which is the same test that InquiryAnswer
    // applies to what it receives.
    frame.push_back(static_cast<uint8_t>(-Checksum(frame)));
    return frame;
}

void Handshake(TestHost& host, std::size_t burstLength, uint8_t answerToU, unsigned& answeredAt) {
    const Bytes burst(burstLength, 0x00);
    std::string answer;
    for (answeredAt = 1; answeredAt <= kMostBursts && answer.empty(); ++answeredAt) {
        host.Send(burst);
        answer = host.Poll();
    }
    // The loop counts once more after the burst that was answered. An answer to burst 3 leaves 4
    // here, and the decrement makes it 3 again.
    --answeredAt;
    ASSERT_EQ(answer, std::string(1, '\0')) << "no answer to the zero bursts";
    ASSERT_EQ(host.Exchange({0x55}, 1), Bytes{answerToU});
}

void ClassicBootProgram(TestHost& host, const std::string& path) {
    ASSERT_TRUE(host.Open(path, kHandshakeRate));
    unsigned burst = 0;
    ASSERT_NO_FATAL_FAILURE(Handshake(host, 256, 0xAA, burst));
    // The program's size, high byte first: 0x0800 is 2048. The chip echoes each of the two bytes
    // before the next is sent.
    ASSERT_EQ(host.Exchange({0x08}, 1), Bytes{0x08});
    ASSERT_EQ(host.Exchange({0x00}, 1), Bytes{0x00});
    Bytes program(kBootProgramSize);
    std::iota(program.begin(), program.end(), 0);
    // Each block of 16 must come back unchanged before the next one goes out, 128 blocks in all.
    // The accept byte 0xAA follows only after the last echo.
    for (std::size_t at = 0; at < program.size(); at += kBootBlock) {
        const std::span block(program.data() + at, kBootBlock);
        host.Send(block);
        ASSERT_EQ(host.Receive(kBootBlock), Bytes(block.begin(), block.end())) << "echo of block at " << at;
    }
    ASSERT_EQ(host.Receive(1), Bytes{0xAA});
}

void ClassicEntry(TestHost& host, const std::string& path, int reopenRate) {
    ASSERT_NO_FATAL_FAILURE(ClassicBootProgram(host, path));
    host.Close();
    ASSERT_TRUE(host.Open(path, reopenRate));
}

void QueryDevice(TestHost& host, Bytes& list) { list = InquiryAnswer(host, 0x20); }

std::string CodeFor(const Bytes& list, const std::string& product) {
    if (list.empty()) return {};
    // Byte 0 is the number of entries. Each entry is a count, a code of four characters and the
    // name, with the count covering code and name. "HD64F3069" has 9 characters, so its count is
    // 13 and the next entry starts 14 bytes on.
    std::size_t at = 1;
    for (unsigned entry = 0; entry < list[0] && at < list.size(); ++entry) {
        const std::size_t count = list[at];
        // A count below 4 would put the start of the name behind its end, and one reaching past
        // the list would read beyond it. Either ends the search with no code found.
        if (count < 4 || at + 1 + count > list.size()) break;
        const std::string code(list.begin() + at + 1, list.begin() + at + 5);
        const std::string name(list.begin() + at + 5, list.begin() + at + 1 + count);
        if (name == product) return code;
        at += 1 + count;
    }
    return {};
}

Bytes SelectDeviceFrame(const std::string& code) {
    Bytes frame{0x10, static_cast<uint8_t>(code.size())};
    frame.insert(frame.end(), code.begin(), code.end());
    return WithChecksum(frame);
}

Bytes BitRateFrame(int newRate, int clock) {
    // The rate travels in units of 100 bit/s: 115200 becomes 1152, sent as 04 80. The size byte
    // 0x07 counts the bytes between itself and the checksum.
    const int r = newRate / 100;
    const int f = clock;
    return WithChecksum({0x3F, 0x07, uint8_t(r >> 8), uint8_t(r), uint8_t(f >> 8), uint8_t(f), 0x01, 0x01, 0x00});
}

// Each check of `stopBefore` stands just ahead of its command, so the chip is left waiting for
// exactly that one. Stopping before 0x06 leaves the host already at the new rate.
void InquiryEntry(TestHost& host, const std::string& path, int clock, int multiplier, uint8_t stopBefore) {
    ASSERT_TRUE(host.Open(path, kHandshakeRate));
    unsigned burst = 0;
    ASSERT_NO_FATAL_FAILURE(Handshake(host, 30, 0xE6, burst));
    Bytes list;
    ASSERT_NO_FATAL_FAILURE(QueryDevice(host, list));
    const std::string code = CodeFor(list, "HD64F3069");
    ASSERT_EQ(code.size(), 4u);
    if (stopBefore == 0x10) return;
    host.Send(SelectDeviceFrame(code));
    ASSERT_EQ(host.Receive(1), Bytes{0x06}) << "select device";
    if (stopBefore == 0x21) return;
    ASSERT_FALSE(InquiryAnswer(host, 0x21).empty());
    if (stopBefore == 0x11) return;
    // The last byte is the checksum: 0x11 + 0x01 + 0x00 is 0x12, and 0xEE brings it to 0x100.
    ExpectAck(host, {0x11, 0x01, 0x00, 0xEE}, "select clock mode");
    if (stopBefore == 0x3F) return;
    const int newRate = kHandshakeRate * multiplier;
    host.Send(BitRateFrame(newRate, clock));
    ASSERT_EQ(host.Receive(1), Bytes{0x06}) << "set bit rate";
    // The acknowledgement above still arrives at the old rate, so the host may switch only after
    // reading it. The confirming 0x06 is then sent at the new rate.
    host.SetRate(newRate);
    ASSERT_EQ(host.Rate(), newRate);
    if (stopBefore == 0x06) return;
    ExpectAck(host, {0x06}, "confirm bit rate");
    if (stopBefore == 0x25) return;
    // The data is not needed, but the call still checks the response byte, length and checksum,
    // and takes the answer off the line.
    InquiryAnswer(host, 0x25);
    if (stopBefore == 0x27) return;
    // 0x0080 is 128, the number of data bytes that WriteProgrammingFrames puts into a frame.
    ASSERT_EQ(InquiryAnswer(host, 0x27), (Bytes{0x00, 0x80}));
    if (stopBefore == 0x40) return;
    ExpectAck(host, {0x40}, "erase");
    if (stopBefore == 0x43) return;
    ExpectAck(host, {0x43}, "programming");
}

void MonitorEntry(TestHost& host, const std::string& path) {
    ASSERT_TRUE(host.Open(path, kMonitorRate));
    ASSERT_EQ(host.Exchange({'1'}, 1), Bytes{'1'});
    const Bytes count = host.Exchange({'E'}, 1);
    ASSERT_EQ(count.size(), 1u);
    // The end is recognised by 'S' and not by the count received first. The limit of 256 keeps a
    // chip that never sends 'S' from holding the test forever.
    for (int steps = 0; steps < 256; ++steps) {
        const Bytes progress = host.Receive(1);
        ASSERT_EQ(progress.size(), 1u) << "erase progress stopped after " << steps << " bytes";
        if (progress[0] == 'S') return;
    }
    FAIL() << "no 'S' after 256 progress bytes";
}

void WritePageFrames(TestHost& host, const Pages& pages) {
    for (const auto& [page, data] : pages) {
        host.Send({uint8_t(page >> 8), uint8_t(page)});
        host.Send(data);
        // 256 echoed bytes and one status byte. A wrong echo is recorded and the job goes on, but
        // a short answer or a status other than 'S' ends it.
        const Bytes answer = host.Receive(257);
        ASSERT_EQ(answer.size(), 257u) << "page " << page;
        EXPECT_TRUE(std::equal(data.begin(), data.end(), answer.begin())) << "echo of page " << page;
        ASSERT_EQ(answer.back(), 0x53) << "status of page " << page;
    }
}

Bytes ProgrammingFrame(uint32_t address, std::span<const uint8_t> data) {
    Bytes frame{0x50, uint8_t(address >> 24), uint8_t(address >> 16), uint8_t(address >> 8), uint8_t(address)};
    frame.insert(frame.end(), data.begin(), data.end());
    return WithChecksum(frame);
}

void WriteProgrammingFrames(TestHost& host, const Pages& pages) {
    for (const auto& [page, data] : pages) {
        for (uint32_t half = 0; half < 2; ++half) {
            // Page 3, half 1 goes to address 768 + 128 = 896. The next frame waits for the
            // acknowledgement of this one.
            host.Send(ProgrammingFrame(page * 256 + half * 128, std::span(data).subspan(half * 128, 128)));
            ASSERT_EQ(host.Receive(1), Bytes{0x06}) << "page " << page << " half " << half;
        }
    }
    // The end frame has an address of all ones and no data. 0x50 and four times 0xFF sum to 0x44C,
    // and 0xB4 brings the low byte 0x4C to zero.
    host.Send({0x50, 0xFF, 0xFF, 0xFF, 0xFF, 0xB4});
    ASSERT_EQ(host.Receive(1), Bytes{0x06}) << "end frame";
}

}  // namespace zantor::simtest
