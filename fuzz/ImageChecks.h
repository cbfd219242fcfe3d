// The properties every program file reader must keep, for its fuzz target:
// what loaded lies in marked pages within the loaded range; the marked pages,
// written back as Intel HEX, load to the very same image; a refusal says why
// in one diagnostic.
#pragma once

#include "ImageLoad.h"
#include "IntelHexLine.h"
#include "IntelHexLoader.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace zantor::fuzz {

[[noreturn]] inline void Broken(const char* target, const std::string& what) {
    std::fprintf(stderr, "%s: %s\n", target, what.c_str());
    __builtin_trap();
}

inline void Require(const char* target, bool holds, const std::string& what) {
    if (!holds) Broken(target, what);
}

inline void CheckRefused(const char* target, const LoadReport& report) {
    Require(target, report.outcome == LoadOutcome::FormatError, "a stream in memory failed to read: " + report.reason);
    Require(target, !report.reason.empty(), "a refusal without a reason");
    const auto notes = LoadDiagnostics("input", report);
    Require(target, notes.size() == 1 && !notes[0].empty(), "a refusal without its one diagnostic");
}

inline void CheckLoaded(const char* target, const LoadReport& report, const FlashImage& image) {
    Require(target, image.MarkedPages() >= 1 && report.records >= 1, "loaded with no page or record");
    Require(target, report.lowAddress <= report.highAddress && report.highAddress <= FlashImage::kSize,
            "loaded range out of order or past the image");
    // A record without data (an S1 of byte count 3) marks its page but fills no range.
    Require(target, report.ranges.empty() ||
                        (report.ranges.front().address >= report.lowAddress &&
                         report.ranges.back().address + report.ranges.back().length <= report.highAddress),
            "a range outside the loaded range");
    for (std::size_t i = 1; i < report.ranges.size(); ++i)
        Require(target, report.ranges[i - 1].address + report.ranges[i - 1].length < report.ranges[i].address,
                "ranges out of order, touching or overlapping");
    for (uint32_t page = 0; page < FlashImage::kPages; ++page) {
        const uint8_t flag = image.flags[page];
        if (flag != 0 && flag != FlashImage::kMarked) Broken(target, "page flag " + std::to_string(flag));
        if (flag == FlashImage::kMarked) continue;
        for (uint32_t at = page * FlashImage::kPageSize; at < (page + 1) * FlashImage::kPageSize; ++at)
            if (image.bytes[at] != 0xFF) Broken(target, "a byte written in unmarked page " + std::to_string(page));
    }
    for (const std::string& note : LoadDiagnostics("input", report)) Require(target, !note.empty(), "an empty note");
}

// Every marked page as two 128-byte data records under linear bases.
inline void CheckRewrite(const char* target, const FlashImage& image) {
    std::string text;
    for (uint32_t page = 0; page < FlashImage::kPages; ++page) {
        if (image.flags[page] != FlashImage::kMarked) continue;
        const uint32_t address = page * FlashImage::kPageSize;
        text += test::IntelHexLine(0x04, 0, {0, static_cast<uint8_t>(address >> 16)}) + "\n";
        for (uint32_t half = 0; half < 2; ++half) {
            const uint32_t at = address + half * 128;
            text += test::IntelHexLine(0x00, static_cast<uint16_t>(at), {&image.bytes[at], &image.bytes[at] + 128}) + "\n";
        }
    }
    text += test::IntelHexEnd() + "\n";
    static FlashImage again;
    again.Reset();
    std::FILE* file = fmemopen(text.data(), text.size(), "rb");
    if (!file) Broken(target, "fmemopen failed");
    const LoadReport report = LoadIntelHexStream(file, again);
    std::fclose(file);
    Require(target, report.outcome == LoadOutcome::Loaded, "the rewritten file did not load: " + report.reason);
    Require(target, again.flags == image.flags, "the rewritten file marks other pages");
    Require(target, again.bytes == image.bytes, "the rewritten file loads other bytes");
}

}  // namespace zantor::fuzz
