/*
 * Checks the written flash against the image in one of two ways: the chip's own sum is compared
 * with one computed here, or the marked pages are read back and compared byte by byte.
 * VerifyInquiryFlash picks the way, and both report any failure through Mismatch as a verify error
 * with a diagnostic. The sum covers the whole user MAT including the pages left erased, but cannot
 * say where a difference lies; reading back gives the address but looks at marked pages only.
 */
#include "InquiryVerify.h"

#include "VerifyCommands.h"

#include <array>
#include <cstdio>

namespace zantor {

namespace {

constexpr uint8_t kErased = 0xFF;

// The width is a minimum: a larger value is printed in full.
std::string Hex(uint32_t value, int digits) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%0*X", digits, value);
    return text;
}

StageResult Mismatch(JobReporter& reporter, const std::string& why) {
    reporter.Diagnose("verify: " + why);
    return StageResult::Fail(Status::VerifyError);
}

StageResult CheckSum(SerialPort& port, const FlashImage& image, JobReporter& reporter) {
    std::string problem;
    const auto chipSum = VerifyCommands(port).UserMatSum(problem);
    if (!chipSum) return Mismatch(reporter, problem);
    const uint32_t imageSum = WrittenImageSum(image);
    if (*chipSum != imageSum)
        return Mismatch(reporter, "the chip's user MAT sum is " + Hex(*chipSum, 8) + ", the image's " +
                                      Hex(imageSum, 8));
    return StageResult::Ok();
}

// Runs of adjacent marked pages, at most kReadBackRunPages long, in one
// memory read each; one progress step per page as its bytes arrive.
StageResult ReadBack(SerialPort& port, const FlashImage& image, JobReporter& reporter) {
    reporter.StartProgress(static_cast<int32_t>(image.MarkedPages()));
    VerifyCommands chip(port);
    std::array<uint8_t, kReadBackRunPages * FlashImage::kPageSize> run;
    for (uint32_t page = 0; page < FlashImage::kPages;) {
        if (image.flags[page] != FlashImage::kMarked) {
            ++page;
            continue;
        }
        // If pages 5, 6 and 7 are marked and 8 is not, page 5 starts a run of three, and the
        // search goes on at page 8.
        uint32_t pages = 1;
        while (pages < kReadBackRunPages && page + pages < FlashImage::kPages &&
               image.flags[page + pages] == FlashImage::kMarked)
            ++pages;
        const uint32_t address = page * FlashImage::kPageSize;
        const std::span<uint8_t> bytes(run.data(), pages * FlashImage::kPageSize);
        std::size_t stepped = 0;
        std::string problem;
        // The callback gets the running total of the run, not the size of the last piece, so
        // stepped remembers how many whole pages have already been reported.
        const bool read = chip.ReadUserMat(address, bytes, [&](std::size_t received) {
            for (; stepped < received / FlashImage::kPageSize; ++stepped) reporter.StepProgress();
        }, problem);
        if (!read) return Mismatch(reporter, problem);
        // Reached only after the whole run has arrived with a good checksum, so a difference here
        // lies in the flash contents, not in a garbled transfer.
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            const uint8_t written = image.bytes[address + i];
            if (bytes[i] != written)
                return Mismatch(reporter, "first difference at " + Hex(address + static_cast<uint32_t>(i), 6) +
                                              ": written " + Hex(written, 2) + ", read back " + Hex(bytes[i], 2));
        }
        page += pages;
    }
    return StageResult::Ok();
}

}  // namespace

uint32_t WrittenImageSum(const FlashImage& image) {
    uint32_t sum = 0;
    for (uint32_t page = 0; page < FlashImage::kPages; ++page) {
        if (image.flags[page] != FlashImage::kMarked) {
            // Whatever the image holds in an unmarked page is ignored, since that page was erased
            // and never programmed.
            sum += kErased * FlashImage::kPageSize;
            continue;
        }
        for (uint32_t i = 0; i < FlashImage::kPageSize; ++i) sum += image.bytes[page * FlashImage::kPageSize + i];
    }
    return sum;
}

// With None nothing is sent to the chip and the stage succeeds.
StageResult VerifyInquiryFlash(SerialPort& port, const FlashImage& image, VerifyMode mode, JobReporter& reporter) {
    switch (mode) {
    case VerifyMode::None: return StageResult::Ok();
    case VerifyMode::Sum: return CheckSum(port, image, reporter);
    case VerifyMode::Read: return ReadBack(port, image, reporter);
    }
    return StageResult::Ok();
}

}  // namespace zantor
