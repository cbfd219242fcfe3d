// The S-record loader on arbitrary file bytes. Checked: what loaded lies in
// marked pages only; the marked pages, written back as plain S3 records, load
// to the very same image; every diagnostic has words in it; a format error
// names the first line that the line rules refuse, or 0 only when no line is
// at fault.
#include "SRecordLoader.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

using zantor::FlashImage;
using zantor::LineVerdict;
using zantor::LoadOutcome;
using zantor::LoadReport;

// Must agree with the loader's own limit: CheckFormatError hands lines cut at this length back to
// the line rules and expects the reason the whole load gave.
constexpr std::size_t kKeptLineLength = 1024;  // what the loader keeps of a line

// Traps after printing, so the fuzzer records the input as a crash. Being noreturn, it also ends a
// branch that has nothing valid to go on with.
[[noreturn]] void Broken(const std::string& what) {
    std::fprintf(stderr, "fuzz_srecord_loader: %s\n", what.c_str());
    __builtin_trap();
}

void Require(bool holds, const std::string& what) {
    if (!holds) Broken(what);
}

// One line without its ending. When truncated is set, text holds just the first kKeptLineLength
// bytes.
struct Line {
    std::string text;
    bool truncated = false;
};

// The file's lines, split here by the rules the loader documents: CR, LF and
// CR LF each end a line, 0x1A ends the file.
std::vector<Line> SplitLines(const uint8_t* data, std::size_t size) {
    // A 0x1A in the middle of a line ends that line too: the bytes before it still form a last
    // line.
    const auto* cut = static_cast<const uint8_t*>(std::memchr(data, 0x1A, size));
    const std::size_t end = cut ? static_cast<std::size_t>(cut - data) : size;
    std::vector<Line> lines;
    std::size_t at = 0;
    // A last line without an ending counts, but nothing is added after a final ending: "A\r\n\nB"
    // gives "A", "" and "B", and "A\r\n" gives "A" alone.
    while (at < end) {
        Line line;
        for (; at < end && data[at] != '\r' && data[at] != '\n'; ++at) {
            if (line.text.size() < kKeptLineLength)
                line.text.push_back(static_cast<char>(data[at]));
            else
                line.truncated = true;
        }
        // Steps over one ending. The first test moves past the CR or LF in any case; a following
        // LF is skipped only after a CR, so LF CR ends two lines and the numbering stays in step
        // with the loader's.
        if (at < end && data[at++] == '\r' && at < end && data[at] == '\n') ++at;
        lines.push_back(std::move(line));
    }
    return lines;
}

LoadReport Load(const void* bytes, std::size_t size, FlashImage& image) {
    // Callers pass static images that still hold the previous input's pages and flags.
    image.Reset();
    // fmemopen takes a non-const pointer, but mode "rb" never writes through it.
    std::FILE* file = fmemopen(const_cast<void*>(bytes), size, "rb");
    if (!file) Broken("fmemopen failed");
    const LoadReport report = zantor::LoadSRecordStream(file, image);
    std::fclose(file);
    return report;
}

void CheckDiagnostics(const LoadReport& report, std::size_t expected) {
    const auto notes = zantor::LoadDiagnostics("input.mot", report);
    Require(notes.size() == expected,
            std::to_string(notes.size()) + " diagnostics, expected " + std::to_string(expected));
    for (const std::string& note : notes) Require(!note.empty(), "an empty diagnostic");
}

// report.line counts from 1, with 0 standing for no line, so the line named is lines[report.line -
// 1].
void CheckFormatError(const LoadReport& report, const FlashImage& image, const std::vector<Line>& lines) {
    Require(!report.reason.empty(), "a format error without a reason");
    CheckDiagnostics(report, 1);
    Require(report.line <= lines.size(), "format error on line " + std::to_string(report.line) + " of " +
                                             std::to_string(lines.size()));
    // Lines are tried on an image of their own, which leaves the loaded one as it was for the
    // MarkedPages check below.
    static FlashImage scratch;
    scratch.Reset();
    // Every line before the one named is a valid record by itself...
    const std::size_t valid = report.line == 0 ? lines.size() : report.line - 1;
    for (std::size_t i = 0; i < valid; ++i)
        if (zantor::LoadSRecordLine(lines[i].text, lines[i].truncated, scratch).verdict == LineVerdict::Rejected)
            Broken("line " + std::to_string(i + 1) + " is refused alone, but the error names line " +
                   std::to_string(report.line));
    if (report.line == 0) {
        // ...and a whole-file error means nothing could be written.
        Require(image.MarkedPages() == 0, "a whole-file format error with pages marked");
        return;
    }
    // ...and the one named is not.
    const Line& named = lines[report.line - 1];
    const auto verdict = zantor::LoadSRecordLine(named.text, named.truncated, scratch);
    Require(verdict.verdict == LineVerdict::Rejected && verdict.reason == report.reason,
            "the error names line " + std::to_string(report.line) + " (" + report.reason +
                "), which the line rules do not refuse for that reason");
}

// highAddress is the address just after the last loaded byte, which is why it may equal kSize.
void CheckLoaded(const LoadReport& report, const FlashImage& image) {
    const uint32_t marked = image.MarkedPages();
    Require(marked >= 1, "loaded with no page marked");
    Require(report.records >= 1, "loaded with no record");
    Require(report.lowAddress <= report.highAddress && report.highAddress <= FlashImage::kSize,
            "loaded range out of order or past the image");
    static const std::array<uint8_t, FlashImage::kPageSize> erased = [] {
        std::array<uint8_t, FlashImage::kPageSize> page;
        page.fill(0xFF);
        return page;
    }();
    for (uint32_t page = 0; page < FlashImage::kPages; ++page) {
        const uint8_t flag = image.flags[page];
        if (flag != 0 && flag != FlashImage::kMarked) Broken("page flag " + std::to_string(flag));
        const uint32_t start = page * FlashImage::kPageSize;
        const uint32_t end = start + FlashImage::kPageSize;
        if (flag != FlashImage::kMarked) {
            if (std::memcmp(&image.bytes[start], erased.data(), erased.size()) != 0)
                Broken("a byte written in unmarked page " + std::to_string(page));
            continue;
        }
        if (start > report.highAddress || end <= report.lowAddress)
            Broken("page " + std::to_string(page) + " marked outside the loaded range");
        // With 256-byte pages and a loaded range of 0x110 to 0x180, page 1 must hold 0xFF at 0x100
        // to 0x10F here and at 0x180 to 0x1FF in the next loop. A page wholly inside the range
        // runs neither loop.
        for (uint32_t at = start; at < std::min(end, report.lowAddress); ++at)
            if (image.bytes[at] != 0xFF) Broken("a byte written below the loaded range");
        for (uint32_t at = std::max(start, report.highAddress); at < end; ++at)
            if (image.bytes[at] != 0xFF) Broken("a byte written above the loaded range");
    }
    // Each comparison adds 0 or 1, so a note is expected per kind and not per byte: 5 clipped
    // bytes and no end record make 2.
    CheckDiagnostics(report, (report.outside > 0) + (report.clippedBytes > 0) + (report.overlapBytes > 0) +
                                 !report.endRecord);
}

// The count byte covers the 4 address bytes, the data and the checksum: 128 data bytes give 133,
// or 0x85. It must fit one byte, hence the limit of 250.
std::string S3Record(uint32_t address, const uint8_t* data, uint32_t length) {
    std::vector<uint8_t> body{static_cast<uint8_t>(4 + length + 1), static_cast<uint8_t>(address >> 24),
                              static_cast<uint8_t>(address >> 16), static_cast<uint8_t>(address >> 8),
                              static_cast<uint8_t>(address)};
    body.insert(body.end(), data, data + length);
    unsigned sum = 0;
    for (uint8_t byte : body) sum += byte;
    // The checksum is the low byte of the inverted sum of count, address and data. In the S7 line
    // below the sum is 05, which gives FA.
    body.push_back(static_cast<uint8_t>(~sum));
    std::string line = "S3";
    char hex[3];
    for (uint8_t byte : body) {
        std::snprintf(hex, sizeof hex, "%02X", byte);
        line += hex;
    }
    return line + "\r\n";
}

// A 256-byte page does not fit one record (at most 250 data bytes in an S3),
// so each page goes back as its two halves.
void CheckRewrite(const FlashImage& image) {
    std::string text;
    uint32_t records = 0;
    for (uint32_t page = 0; page < FlashImage::kPages; ++page) {
        if (image.flags[page] != FlashImage::kMarked) continue;
        for (uint32_t half = 0; half < 2; ++half, ++records) {
            // Page 2, second half: 2 * 256 + 128 = 640. Fill bytes of 0xFF are written out along
            // with the loaded ones.
            const uint32_t address = page * FlashImage::kPageSize + half * 128;
            text += S3Record(address, &image.bytes[address], 128);
        }
    }
    // Without an end record the reload would leave endRecord unset and bring a diagnostic, where
    // none is allowed.
    text += "S70500000000FA\r\n";
    static FlashImage again;
    const LoadReport report = Load(text.data(), text.size(), again);
    Require(report.outcome == LoadOutcome::Loaded, "the rewritten file did not load: " + report.reason);
    // Only the S3 lines are counted in records, not the S7 line.
    Require(report.records == records && report.overlapBytes == 0 && report.clippedBytes == 0 &&
                report.outside == 0 && report.endRecord,
            "the rewritten file loaded with notes");
    CheckDiagnostics(report, 0);
    Require(again.flags == image.flags, "the rewritten file marks other pages");
    // Compares unmarked pages as well, though they were never written out; this can hold only
    // because CheckLoaded has already found them erased.
    Require(again.bytes == image.bytes, "the rewritten file loads other bytes");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    static FlashImage image;
    const LoadReport report = Load(data, size, image);
    switch (report.outcome) {
    case LoadOutcome::Loaded:
        // Has to come before CheckRewrite, which relies on at least one marked page and on
        // unmarked pages being all 0xFF.
        CheckLoaded(report, image);
        CheckRewrite(image);
        break;
    case LoadOutcome::FormatError: CheckFormatError(report, image, SplitLines(data, size)); break;
    case LoadOutcome::OpenError:
    case LoadOutcome::ReadError: Broken("a stream in memory failed to read: " + report.reason);
    }
    return 0;
}
