// What the simulated H8/3069F answers after the end frame: the sum checks,
// the blank check and memory read, with the chip's errors and the faults
// that make a verify fail.
#include "SimRun.h"
#include "TestHost.h"

#include <gtest/gtest.h>

#include <chrono>

namespace zantor::simtest {
namespace {

using namespace std::chrono_literals;

Bytes BigEndian(uint32_t value) {
    return {static_cast<uint8_t>(value >> 24), static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 8),
            static_cast<uint8_t>(value)};
}

// The length byte 0x09 counts one area byte, four address bytes and four count bytes, but not the
// checksum that follows.
Bytes ReadFrame(uint8_t area, uint32_t address, uint32_t count) {
    return WithChecksum(Concat({{0x52, 0x09, area}, BigEndian(address), BigEndian(count)}));
}

uint32_t SumOf(const Bytes& bytes) {
    uint32_t sum = 0;
    for (uint8_t byte : bytes) sum += byte;
    return sum;
}

// An H8/3069F job up to the acknowledged end frame, pages 3 and 4 written.
class ReadBack : public ::testing::Test {
protected:
    // Fatal assertions leave only this helper, so tests call it inside ASSERT_NO_FATAL_FAILURE to
    // stop as well. The line path is checked first because the host needs it to connect.
    void Write(const std::vector<std::string>& faults = {}) {
        sim_ = std::make_unique<SimRun>("H8/3069F 25MHz", faults);
        ASSERT_FALSE(sim_->LinePath().empty()) << sim_->Process().Stderr();
        ASSERT_NO_FATAL_FAILURE(InquiryEntry(host_, sim_->LinePath(), 2500, 6));
        ASSERT_NO_FATAL_FAILURE(WriteProgrammingFrames(host_, pages_));
    }
    // Closes the line; the simulator's exit code.
    int End() {
        host_.Close();
        // -1 stands for no exit code within 3 s, so a simulator that hangs cannot pass for a
        // success.
        return sim_->Process().WaitExit(3s).value_or(-1);
    }

    const Pages pages_{{3, PatternPage(3)}, {4, PatternPage(4)}};
    // Built from pages_, so it must stay declared after it: members are initialized in declaration
    // order.
    const Bytes image_ = ExpectedImage(pages_);
    TestHost host_;
    std::unique_ptr<SimRun> sim_;
};

TEST_F(ReadBack, AGoodChipAnswersEveryCommandAsOften) {
    ASSERT_NO_FATAL_FAILURE(Write());
    const Bytes sum = WithChecksum(Concat({{0x5B, 0x04}, BigEndian(SumOf(image_))}));
    // The second round shows that these commands leave the chip ready to give the same answers
    // again.
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(host_.Exchange({0x4B}, 7), sum);
        const Bytes bootSum = host_.Exchange({0x4A}, 7);
        ASSERT_EQ(bootSum.size(), 7u);
        // The boot sum's value is not compared, only its length, header and checksum.
        EXPECT_EQ(Bytes(bootSum.begin(), bootSum.begin() + 2), (Bytes{0x5A, 0x04}));
        EXPECT_EQ(Checksum(bootSum), 0);
        EXPECT_EQ(host_.Exchange({0x4D}, 2), (Bytes{0xCD, 0x52})) << "the flash holds two pages";
    }
    // Pages 3 and 4 in one read, and across their end into erased flash.
    host_.Send(ReadFrame(0x01, 0x300, 0x200));
    // 0x52 and four size bytes, 0x200 data bytes and one checksum byte: 518 in all.
    const Bytes both = host_.Receive(5 + 0x200 + 1);
    const Bytes expected(image_.begin() + 0x300, image_.begin() + 0x500);
    EXPECT_EQ(both, WithChecksum(Concat({{0x52}, BigEndian(0x200), expected})));
    // Page 4 ends at 0x4FF, so two written bytes are followed by those at 0x500 and 0x501, which
    // read 0xFF.
    host_.Send(ReadFrame(0x01, 0x4FE, 4));
    EXPECT_EQ(host_.Receive(10), WithChecksum(Concat({{0x52}, BigEndian(4), {image_[0x4FE], image_[0x4FF], 0xFF, 0xFF}})));
    EXPECT_EQ(End(), 0) << sim_->Process().Stderr();
}

// The flash must stay unwritten here, so this test starts its own simulator instead of calling
// Write() and passes an empty page list. The blank check then answers the single byte 0x06, not
// the pair 0xCD 0x52.
TEST_F(ReadBack, AnErasedChipPassesTheBlankCheck) {
    sim_ = std::make_unique<SimRun>("H8/3069F 20MHz");
    TestHost host;
    ASSERT_NO_FATAL_FAILURE(InquiryEntry(host, sim_->LinePath(), 2000, 3));
    ASSERT_NO_FATAL_FAILURE(WriteProgrammingFrames(host, {}));
    EXPECT_EQ(host.Exchange({0x4D}, 1), Bytes{0x06});
    host.Close();
    EXPECT_EQ(sim_->Process().WaitExit(3s), 0) << sim_->Process().Stderr();
}

// All the bad frames go to one simulator whose job must still end with exit code 0, so an error
// answer may not break it. The flash ends at 0x80000: a read from there is an address error, while
// 0x7FF00 + 0x101 = 0x80001 starts inside, runs one byte over and is a size error.
TEST_F(ReadBack, MemoryReadErrorsAreTheChips) {
    ASSERT_NO_FATAL_FAILURE(Write());
    Bytes badSum = ReadFrame(0x01, 0x300, 16);
    ++badSum.back();
    const struct {
        const char* what;
        Bytes frame;
        Bytes answer;
    } cases[] = {
        {"checksum", badSum, {0xD2, 0x11}},
        {"address past the flash", ReadFrame(0x01, 0x80000, 16), {0xD2, 0x2A}},
        {"the user boot MAT's area", ReadFrame(0x00, 0x300, 16), {0xD2, 0x2A}},
        {"size 0", ReadFrame(0x01, 0x300, 0), {0xD2, 0x2B}},
        {"size past the flash's end", ReadFrame(0x01, 0x7FF00, 0x101), {0xD2, 0x2B}},
    };
    for (const auto& c : cases) {
        host_.Send(c.frame);
        EXPECT_EQ(host_.Receive(2), c.answer) << c.what;
    }
    EXPECT_EQ(End(), 0) << sim_->Process().Stderr();
}

TEST_F(ReadBack, FaultsChangeWhatIsReadNotWhatIsWritten) {
    ASSERT_NO_FATAL_FAILURE(Write({"--flash-corrupt", "0x345", "--sum-answer", "80 01"}));
    EXPECT_EQ(host_.Exchange({0x4B}, 2), (Bytes{0x80, 0x01}));
    host_.Send(ReadFrame(0x01, 0x340, 8));
    Bytes expected(image_.begin() + 0x340, image_.begin() + 0x348);
    // The fault address 0x345 is byte 5 of a read that starts at 0x340; it comes back with all its
    // bits inverted.
    expected[5] = static_cast<uint8_t>(~expected[5]);
    EXPECT_EQ(host_.Receive(14), WithChecksum(Concat({{0x52}, BigEndian(8), expected})));
    EXPECT_EQ(End(), 0) << sim_->Process().Stderr();
    EXPECT_EQ(FirstDifference(sim_->Image(), image_), -1) << "the saved image keeps what was written";
}

TEST_F(ReadBack, AnyOtherCommandAfterTheEndFrameBreaksTheJob) {
    ASSERT_NO_FATAL_FAILURE(Write());
    host_.Send({0x40});
    // The host has not closed its line, so this exit is the simulator's own doing.
    EXPECT_EQ(sim_->Process().WaitExit(3s), 1);
    EXPECT_NE(sim_->Process().Stderr().find("byte 0x40 after the end frame"), std::string::npos)
        << sim_->Process().Stderr();
}

}  // namespace
}  // namespace zantor::simtest
