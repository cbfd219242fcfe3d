/*
 * Runs the page senders of the protocol families against a scripted chip on a pseudo-terminal.
 * Each test marks pages in a patterned image, lists the frames the chip should receive with the
 * answers it gives, and calls the sender on the port. Afterwards it checks three things: the stage
 * result and its text, the chip's own record of mismatches, and the progress seen by a
 * RecordingReporter. Where a sender must stop, a short read on the chip's side shows that nothing
 * more was sent.
 */
#include "classic/ClassicFamily.h"
#include "inquiry/InquiryFamily.h"
#include "monitor/MonitorFamily.h"
#include "PortOnPty.h"
#include "RecordingReporter.h"
#include "ScriptedChip.h"

#include <gtest/gtest.h>

#include <memory>

namespace zantor {
namespace {

using namespace std::chrono_literals;
using test::ChipStep;
using test::PtyPair;
using test::RecordingReporter;
using test::ScriptedChip;

// The page must be below 2048, since the 256 bytes are copied straight from the image without a
// check.
std::vector<uint8_t> PageBytes(const FlashImage& image, uint32_t page) {
    const auto* start = &image.bytes[page * 256];
    return {start, start + 256};
}

// The page frame a classic chip expects, and its echo with a status byte.
ChipStep PageStep(const FlashImage& image, uint32_t page, uint8_t status = 0x53) {
    // The page number goes high byte first: page 2047 is sent as 07 FF. The frame has no checksum;
    // the chip's echo of the 256 data bytes takes that role, and the status byte makes the answer
    // 257 bytes long.
    std::vector<uint8_t> frame{static_cast<uint8_t>(page >> 8), static_cast<uint8_t>(page)};
    const auto data = PageBytes(image, page);
    frame.insert(frame.end(), data.begin(), data.end());
    std::vector<uint8_t> answer = data;
    answer.push_back(status);
    return {frame, answer};
}

// The frame comes from ProgrammingFrame itself, so tests built on this step check order and flow.
// The byte layout is checked on its own in the LayoutAndChecksum test.
ChipStep FrameStep(const FlashImage& image, uint32_t page, uint32_t half, uint8_t answer = 0x06) {
    const auto frame = ProgrammingFrame(image, page, half);
    return {{frame.begin(), frame.end()}, {answer}};
}

// Closes the programming with FF in all four address bytes. The checksum follows the rule of the
// data frames: 0x50 + 4 * 0xFF + 0xB4 = 0x500, which is 0 modulo 256.
const ChipStep kEndFrame{{0x50, 0xFF, 0xFF, 0xFF, 0xFF, 0xB4}, {0x06}};

class PageProgrammerTest : public test::PortOnPty {
protected:
    PageProgrammerTest() : PortOnPty(115200) {}

    void SetUp() override {
        PortOnPty::SetUp();
        image->Reset();
        // The pattern works out to offset * 7 + page, modulo 256, so neighbouring bytes, the two
        // halves of a page and the pages used in these tests all differ. A frame with the wrong
        // page's data is therefore noticed. Pages 256 apart would look alike.
        for (uint32_t i = 0; i < FlashImage::kSize; ++i) image->bytes[i] = static_cast<uint8_t>(i * 7 + (i >> 8));
    }
    // Adds to the marks already set; the order of the list has no effect.
    void Mark(std::initializer_list<uint32_t> pages) {
        for (uint32_t p : pages) image->flags[p] = FlashImage::kMarked;
    }

    std::unique_ptr<FlashImage> image = std::make_unique<FlashImage>();
    RecordingReporter reporter;
};

TEST(ProgrammingFrame, LayoutAndChecksum) {
    auto image = std::make_unique<FlashImage>();
    image->Reset();
    const auto first = ProgrammingFrame(*image, 0, 0);
    const auto second = ProgrammingFrame(*image, 0, 1);
    // After 0x50 come four address bytes, high byte first, and the second half of a page starts at
    // 0x80.
    EXPECT_EQ(std::vector<uint8_t>(first.begin(), first.begin() + 5), (std::vector<uint8_t>{0x50, 0, 0, 0, 0}));
    // Reset leaves the image at 0xFF, and 128 such bytes add up to 0x80 modulo 256. With 0x50 that
    // is 0xD0, and 0x30 brings the sum to 0. The second half has 0x80 more in its address, hence
    // 0xB0.
    EXPECT_EQ(first.back(), 0x30);
    EXPECT_EQ(std::vector<uint8_t>(second.begin(), second.begin() + 5),
              (std::vector<uint8_t>{0x50, 0, 0, 0, 0x80}));
    EXPECT_EQ(second.back(), 0xB0);

    // This is the first byte of the last half page, at address 0x7FF80, so it must follow directly
    // after the address 00 07 FF 80.
    image->bytes[2047 * 256 + 128] = 0x12;
    const auto last = ProgrammingFrame(*image, 2047, 1);
    EXPECT_EQ(std::vector<uint8_t>(last.begin(), last.begin() + 6),
              (std::vector<uint8_t>{0x50, 0x00, 0x07, 0xFF, 0x80, 0x12}));
    unsigned sum = 0;
    for (uint8_t b : last) sum += b;
    EXPECT_EQ(sum % 256, 0u);
}

TEST_F(PageProgrammerTest, ClassicSendsMarkedPagesInOrderWithProgress) {
    Mark({2047, 0, 5});
    // The pages were marked out of order; the script demands them in ascending order.
    ScriptedChip chip(pty, {PageStep(*image, 0), PageStep(*image, 5), PageStep(*image, 2047)});
    const StageResult result = SendPageFrames(port, *image, reporter);
    EXPECT_TRUE(result.ok) << result.Text();
    EXPECT_EQ(chip.Mismatch(), "");
    // One progress run is started, with the number of marked pages as its maximum, not the size of
    // the image.
    EXPECT_EQ(reporter.maxima, (std::vector<int32_t>{3}));
    EXPECT_EQ(reporter.steps, 3);
    EXPECT_TRUE(pty.Receive(1, 50ms).empty());
}

// With nothing to write, the classic and monitor senders stay silent and succeed, while the
// inquiry sender still has to send its end frame to close the programming.
TEST_F(PageProgrammerTest, NoMarkedPage) {
    for (const ProtocolFamily* family : {&kClassicFamily, &kMonitorFamily}) {
        EXPECT_TRUE(family->sendPages(port, *image, reporter).ok) << family->name;
        EXPECT_TRUE(pty.Receive(1, 50ms).empty()) << family->name;
    }
    ScriptedChip chip(pty, {kEndFrame});
    EXPECT_TRUE(SendProgrammingFrames(port, *image, reporter).ok);
    EXPECT_EQ(chip.Mismatch(), "");
    EXPECT_EQ(reporter.maxima.back(), 0);
    EXPECT_EQ(reporter.steps, 0);
}

// Page 1 is accepted, page 5 goes wrong in a different way in each case, and page 6 is there to
// show that sending stops at the first failure.
TEST_F(PageProgrammerTest, ClassicFailureTexts) {
    Mark({1, 5, 6});
    auto echoOffBy = [&](uint32_t page, std::size_t offset) {
        ChipStep step = PageStep(*image, page);
        step.reply[offset] ^= 0x01;
        return step;
    };
    // By the pattern this byte is 10 * 7 + 5 = 75, and flipping its lowest bit gives 74, so the
    // text ends in [75:74]: sent first, echoed second.
    const std::string sentAt10 = std::to_string(image->bytes[5 * 256 + 10]);
    const std::string echoAt10 = std::to_string(image->bytes[5 * 256 + 10] ^ 0x01);
    ChipStep silent = PageStep(*image, 5);
    silent.reply.clear();
    ChipStep shortEcho = PageStep(*image, 5);
    shortEcho.reply.resize(200);
    const struct {
        const char* what;
        ChipStep fifth;
        std::string text;
    } cases[] = {
        {"status 0x45", PageStep(*image, 5, 0x45), "Write data failed![69]"},
        {"echo differs at offset 10", echoOffBy(5, 10), "Write data failed![" + sentAt10 + ":" + echoAt10 + "]"},
        {"silent after an accepted page", silent, "Write data failed!"},
        {"echo cut short", shortEcho, "Write data failed!"},
    };
    for (const auto& c : cases) {
        // A fresh reporter for each case, so that one step means page 1 alone was counted.
        RecordingReporter progress;
        ScriptedChip chip(pty, {PageStep(*image, 1), c.fifth});
        const StageResult result = SendPageFrames(port, *image, progress);
        EXPECT_FALSE(result.ok) << c.what;
        EXPECT_EQ(result.Text(), c.text) << c.what;
        EXPECT_EQ(chip.Mismatch(), "") << c.what;
        EXPECT_EQ(progress.steps, 1) << c.what;
        EXPECT_TRUE(pty.Receive(1, 50ms).empty()) << c.what << ": page 6 was sent";
    }
}

// Progress counts pages, not frames: two pages take four data frames and the end frame, but give
// only two steps.
TEST_F(PageProgrammerTest, InquirySendsTwoFramesPerPageAndTheEndFrame) {
    Mark({3, 2047});
    ScriptedChip chip(pty, {FrameStep(*image, 3, 0), FrameStep(*image, 3, 1), FrameStep(*image, 2047, 0),
                            FrameStep(*image, 2047, 1), kEndFrame});
    const StageResult result = SendProgrammingFrames(port, *image, reporter);
    EXPECT_TRUE(result.ok) << result.Text();
    EXPECT_EQ(chip.Mismatch(), "");
    EXPECT_EQ(reporter.maxima, (std::vector<int32_t>{2}));
    EXPECT_EQ(reporter.steps, 2);
}

TEST_F(PageProgrammerTest, InquiryFailures) {
    Mark({3});
    // Each script ends with the step that fails. A sender that went on to the next frame would
    // leave bytes for the read at the end of the loop.
    const struct {
        const char* what;
        std::vector<ChipStep> script;
    } cases[] = {
        {"first half refused", {FrameStep(*image, 3, 0, 0x15)}},
        {"second half silent", {FrameStep(*image, 3, 0), {FrameStep(*image, 3, 1).expect, {}}}},
        {"end frame refused", {FrameStep(*image, 3, 0), FrameStep(*image, 3, 1), {kEndFrame.expect, {0x15}}}},
    };
    for (const auto& c : cases) {
        ScriptedChip chip(pty, c.script);
        const StageResult result = SendProgrammingFrames(port, *image, reporter);
        EXPECT_EQ(result.Text(), "Write data failed!") << c.what;
        EXPECT_FALSE(result.ok);
        EXPECT_EQ(chip.Mismatch(), "") << c.what;
        EXPECT_TRUE(pty.Receive(1, 50ms).empty()) << c.what << ": sent on after the failure";
    }
}

}  // namespace
}  // namespace zantor
