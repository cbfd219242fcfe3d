// The H8/3069F's read-back exchanges against a scripted chip: what the host
// sends, and how it takes answers that are wrong, refused or claim a size
// other than the one asked for.
#include "inquiry/InquiryVerify.h"
#include "inquiry/VerifyCommands.h"
#include "PortOnPty.h"
#include "RecordingReporter.h"
#include "ScriptedChip.h"

#include <gtest/gtest.h>

#include <memory>

namespace zantor {
namespace {

using test::ChipStep;
using test::InquiryAnswer;
using test::ScriptedChip;
using Bytes = std::vector<uint8_t>;

using VerifyTest = test::PortOnPty;

// A line of its own for each case: what a chip left unread stays behind.
struct FreshLine {
    // The 300 ms limit keeps the silent and cut-short cases quick. If the pseudo-terminal could
    // not be made, the port is not opened and `opened` stays false, so a test must check it before
    // using the line.
    FreshLine() {
        port.SetReadTimeout(std::chrono::milliseconds(300));
        opened = pty.Ok() && port.Open(pty.SlavePath(), 19200);
    }
    // Declared before the port on purpose: members are destroyed in reverse order, so the port
    // goes before the terminal it has open.
    test::PtyPair pty;
    SerialPort port;
    bool opened = false;
};

// Most significant byte first, whatever the host's own order: 0x12300 becomes 00 01 23 00.
Bytes BigEndian(uint32_t value) {
    return {static_cast<uint8_t>(value >> 24), static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 8),
            static_cast<uint8_t>(value)};
}

// Appends the byte that brings the sum of the whole frame to 0 modulo 256. A read of 600 bytes at
// 0x12300 sums to 0xDA before it, so 0x26 is added. The frame is taken by value, so the caller's
// copy stays as it was.
Bytes WithChecksum(Bytes frame) {
    unsigned sum = 0;
    for (uint8_t byte : frame) sum += byte;
    frame.push_back(static_cast<uint8_t>(0u - sum));
    return frame;
}

// Joins the parts in the order given. A braced part such as {0x52} is one byte of that value, not
// a length.
Bytes Concat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

// The 0x09 counts what lies between it and the checksum: the 0x01, four address bytes and four
// count bytes.
Bytes ReadFrame(uint32_t address, uint32_t count) {
    return WithChecksum(Concat({{0x52, 0x09, 0x01}, BigEndian(address), BigEndian(count)}));
}

// The size field is taken from the data, so it always agrees with it. A case that needs a false
// size either builds its header by hand or passes data of another length than was asked for.
Bytes ReadAnswer(const Bytes& data) { return WithChecksum(Concat({{0x52}, BigEndian(uint32_t(data.size())), data})); }

// Neighbouring bytes differ by 7 and wrap at 256: seed 3 gives 3, 10, 17, and byte 36 is 255 while
// byte 37 is 6.
Bytes Pattern(std::size_t size, unsigned seed) {
    Bytes bytes(size);
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(i * 7 + seed);
    return bytes;
}

TEST(VerifyAnswers, SumAnswers) {
    Bytes badChecksum = InquiryAnswer(0x5B, {0x12, 0x34, 0x56, 0x78});
    // Still wrong if it wraps from FF to 00, and since nothing else changes, only the checksum can
    // be the reason for refusal.
    ++badChecksum.back();
    const struct {
        const char* what;
        Bytes reply;
        std::optional<uint32_t> sum;
        // A part of the expected text, not all of it. The empty string is found in any text, so
        // the good row sets no condition on it.
        const char* problem;
    } cases[] = {
        {"good", InquiryAnswer(0x5B, {0x12, 0x34, 0x56, 0x78}), 0x12345678, ""},
        {"wrong checksum", badChecksum, std::nullopt, "wrong checksum"},
        {"an error byte and code", {0x80, 0x01}, std::nullopt, "with 80 01"},
        {"the chip's own error form", {0xCB, 0x11}, std::nullopt, "with CB 11"},
        // Were the claimed 255 bytes awaited, the answer would seem cut short instead.
        {"size 255", {0x5B, 0xFF, 1, 2, 3, 4, 5}, std::nullopt, "size is 255, not 4"},
        {"size 3", InquiryAnswer(0x5B, {1, 2, 3}), std::nullopt, "size is 3, not 4"},
        {"cut short", {0x5B, 0x04, 0x00, 0x01}, std::nullopt, "ends early"},
        {"silence", {}, std::nullopt, "no answer"},
    };
    for (const auto& c : cases) {
        FreshLine line;
        ASSERT_TRUE(line.opened);
        // Declared after the line, so it is destroyed before the terminal it plays on. The command
        // expected is the single byte 4B, with no size or checksum.
        ScriptedChip chip(line.pty, {{{0x4B}, c.reply}});
        std::string problem;
        EXPECT_EQ(VerifyCommands(line.port).UserMatSum(problem), c.sum) << c.what;
        EXPECT_NE(problem.find(c.problem), std::string::npos) << c.what << ": " << problem;
        EXPECT_EQ(chip.Mismatch(), "") << c.what;
    }
}

// An answer that cannot be a sum answer, or that stops once begun, ends the
// check long before the read time-out, which is there for the chip's summing.
TEST(VerifyAnswers, AnOddOrShortSumAnswerFailsWithoutWaitingOutTheTimeout) {
    const struct {
        const char* what;
        Bytes reply;
        const char* problem;
    } cases[] = {
        {"a lone ACK", {0x06}, "with 06"},
        {"the echo of the command", {0x4B}, "with 4B"},
        {"a wrong size byte", {0x5B, 0x07}, "size is 7, not 4"},
        {"cut after the size", {0x5B, 0x04, 0x12}, "ends early"},
    };
    for (const auto& c : cases) {
        FreshLine line;
        ASSERT_TRUE(line.opened);
        // Replaces the 300 ms of a fresh line, under which even a full wait would pass the 5 s
        // limit below.
        line.port.SetReadTimeout(std::chrono::seconds(20));
        ScriptedChip chip(line.pty, {{{0x4B}, c.reply}});
        std::string problem;
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(VerifyCommands(line.port).UserMatSum(problem), std::nullopt) << c.what;
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5)) << c.what;
        EXPECT_NE(problem.find(c.problem), std::string::npos) << c.what << ": " << problem;
        EXPECT_EQ(line.port.ReadTimeout(), std::chrono::seconds(20)) << c.what << ": the time-out stays the user's";
    }
}

TEST_F(VerifyTest, MemoryReadTakesMoreThanOneBufferInPieces) {
    const Bytes data = Pattern(600, 3);
    ScriptedChip chip(pty, {{ReadFrame(0x12300, 600), ReadAnswer(data)}});
    // The buffer's size is the count requested; no other length is passed.
    Bytes into(600);
    std::vector<std::size_t> received;
    std::string problem;
    EXPECT_TRUE(VerifyCommands(port).ReadUserMat(0x12300, into, [&](std::size_t n) { received.push_back(n); },
                                                 problem))
        << problem;
    EXPECT_EQ(chip.Mismatch(), "");
    EXPECT_EQ(into, data);
    // Running totals, not piece sizes: the last piece is 88 bytes, and the total ends at 600.
    EXPECT_EQ(received, (std::vector<std::size_t>{256, 512, 600}));
}

TEST(VerifyAnswers, MemoryReadAnswersThatAreNoData) {
    const Bytes data = Pattern(16, 9);
    Bytes badChecksum = ReadAnswer(data);
    ++badChecksum.back();
    // The whole answer is 22 bytes: 5 of header, 16 of data and the checksum. The first 12 hold 7
    // data bytes, yet the expected text counts 0. The altered checksum is cut off, so it plays no
    // part.
    const Bytes cut(badChecksum.begin(), badChecksum.begin() + 12);
    const struct {
        const char* what;
        Bytes reply;
        const char* problem;
    } cases[] = {
        // Only the header comes: waiting for the claimed size would read it as cut short.
        {"size field larger", Concat({{0x52}, BigEndian(0x300)}), "size field says 768 bytes"},
        {"size field 4 GiB", Concat({{0x52}, BigEndian(0xFFFFFFFF)}), "size field says 4294967295 bytes"},
        {"size field smaller", ReadAnswer(Pattern(8, 9)), "size field says 8 bytes"},
        {"address error", {0xD2, 0x2A}, "D2 2A (address error)"},
        {"size error", {0xD2, 0x2B}, "D2 2B (size error)"},
        {"checksum error", {0xD2, 0x11}, "D2 11 (checksum error)"},
        {"wrong checksum", badChecksum, "wrong checksum"},
        {"cut in the data", cut, "ends after 0 data bytes"},
        {"silence", {}, "no answer"},
    };
    for (const auto& c : cases) {
        FreshLine line;
        ASSERT_TRUE(line.opened);
        ScriptedChip chip(line.pty, {{ReadFrame(0x7FF00, 16), c.reply}});
        Bytes into(16);
        std::string problem;
        EXPECT_FALSE(VerifyCommands(line.port).ReadUserMat(0x7FF00, into, {}, problem)) << c.what;
        EXPECT_NE(problem.find(c.problem), std::string::npos) << c.what << ": " << problem;
        // Whatever the cause, the text must also name the request, with the address in six hex
        // digits.
        EXPECT_NE(problem.find("reading 16 bytes at 0x07FF00"), std::string::npos) << c.what << ": " << problem;
        EXPECT_EQ(chip.Mismatch(), "") << c.what;
    }
}

// Pages 0 to 33 and 100: a run of 32, the two after it, and the lone page.
TEST_F(VerifyTest, ReadBackGoesByRunsOfAdjacentPagesAndNamesTheFirstDifference) {
    auto image = std::make_unique<FlashImage>();
    image->Reset();
    for (uint32_t page : {0u, 1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u, 9u, 10u, 11u, 12u, 13u, 14u, 15u, 16u, 17u, 18u, 19u,
                          20u, 21u, 22u, 23u, 24u, 25u, 26u, 27u, 28u, 29u, 30u, 31u, 32u, 33u, 100u}) {
        image->flags[page] = FlashImage::kMarked;
        // Each page starts from its own number, so page 33 begins 33, 36, 39 and data read one
        // page off would not match.
        for (uint32_t i = 0; i < 256; ++i) image->bytes[page * 256 + i] = static_cast<uint8_t>(page + i * 3);
    }
    const auto held = [&](uint32_t page, uint32_t pages) {
        return Bytes(image->bytes.begin() + page * 256, image->bytes.begin() + (page + pages) * 256);
    };
    Bytes lastPage = held(100, 1);
    // One bit differs, at 100 * 256 + 0x42 = 0x6442, in the last page read, so every earlier page
    // has to compare equal first.
    lastPage[0x42] ^= 0x10;
    // The 34 adjacent pages are split after 32, which is 8192 bytes, and the unmarked pages 34 to
    // 99 are not asked for.
    ScriptedChip chip(pty, {{ReadFrame(0, 32 * 256), ReadAnswer(held(0, 32))},
                            {ReadFrame(32 * 256, 2 * 256), ReadAnswer(held(32, 2))},
                            {ReadFrame(100 * 256, 256), ReadAnswer(lastPage)}});
    test::RecordingReporter reporter;
    const StageResult result = VerifyInquiryFlash(port, *image, VerifyMode::Read, reporter);
    EXPECT_EQ(chip.Mismatch(), "");
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.Text(), "Verify error!");
    // The bar is started once and counts pages, not the three requests.
    EXPECT_EQ(reporter.maxima, (std::vector<int32_t>{35}));
    // The page that differs is stepped too, so the bar reaches its end although the check fails.
    EXPECT_EQ(reporter.steps, 35);
    ASSERT_EQ(reporter.diagnostics.size(), 1u);
    // 100 + 66 * 3 = 298, stored as 0x2A, so the chip's copy reads 0x3A.
    const uint8_t written = image->bytes[100 * 256 + 0x42];
    char expected[96];
    std::snprintf(expected, sizeof expected, "first difference at 0x006442: written 0x%02X, read back 0x%02X",
                  written, written ^ 0x10);
    EXPECT_NE(reporter.diagnostics[0].find(expected), std::string::npos) << reporter.diagnostics[0];
}

}  // namespace
}  // namespace zantor
