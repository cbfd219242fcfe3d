/*
 * Feeds short Intel HEX texts to the loader and checks both the verdict and where the bytes land.
 * The fixture's Load writes the text to a file, resets the shared image and loads the file into
 * it, so each case starts from an empty image. One test runs a table of accepted and refused
 * texts, comparing the reported line and part of the reason. The other loads a single text with
 * changing base addresses and inspects bytes, pages, ranges and counts.
 */
#include "IntelHexLoader.h"

#include "IntelHexLine.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace zantor {
namespace {

using test::IntelHexEnd;
using test::IntelHexLine;

class IntelHexTest : public ::testing::Test {
protected:
    LoadReport Load(const std::string& text) {
        const std::string path = folder_ + "case.hex";
        // Binary mode keeps line ends as the case spells them, so CR LF and a missing last break
        // reach the loader unchanged. The stream closes at the end of the statement, before the
        // file is read.
        std::ofstream(path, std::ios::binary) << text;
        image->Reset();
        return LoadIntelHexFile(path, *image);
    }
    std::unique_ptr<FlashImage> image = std::make_unique<FlashImage>();
    std::string folder_ = test::MakeTempFolder("zantor-hex");
};

// Each file is a few lines; a refused one names its line (0: the file) and why.
TEST_F(IntelHexTest, RecordCases) {
    const std::string end = IntelHexEnd() + "\n";
    const std::string data = IntelHexLine(0x00, 0x0100, {1, 2, 3, 4}) + "\n";
    std::string badSum = IntelHexLine(0x00, 0x0100, {1, 2, 3, 4});
    // There is no line break here yet, so the last character is a checksum digit, and the swap
    // always changes it.
    badSum.back() = badSum.back() == '0' ? '1' : '0';
    std::string badDigit = IntelHexLine(0x00, 0x0100, {1, 2, 3, 4});
    // Index 10 is the second digit of the first data byte, after the colon, two count, four
    // address and two type digits. The loader counts columns from 1 and so reports 11.
    badDigit[10] = 'x';
    std::string lower = IntelHexLine(0x00, 0x0100, {0xAB, 0xCD});
    // The checksum covers the byte values, not their spelling, so it still holds after the change
    // of case.
    for (char& c : lower) c = static_cast<char>(std::tolower(c));
    const struct {
        const char* what;
        std::string text;
        std::size_t line;     // of the refusal; ignored when loaded
        const char* refused;  // part of the reason; empty: loads
    } cases[] = {
        {"data and end", data + end, 0, ""},
        {"CR LF, no break after the end", data + IntelHexEnd(), 0, ""},
        {"lower-case hex", lower + "\n" + end, 0, ""},
        {"blanks after a record", data.substr(0, data.size() - 1) + " \t\n" + end, 0, ""},
        {"blank lines after the end", data + end + "\n  \n\t\n", 0, ""},
        {"start addresses 03 and 05 are read and ignored",
         IntelHexLine(0x03, 0, {0, 0, 1, 0}) + "\n" + IntelHexLine(0x05, 0, {0, 0, 1, 0}) + "\n" + data + end, 0, ""},
        {"type 02 and 04 bases", IntelHexLine(0x02, 0, {0x10, 0x00}) + "\n" + data + IntelHexLine(0x04, 0, {0, 7}) +
                                     "\n" + data + end, 0, ""},
        {"longest record, 255 bytes", IntelHexLine(0x00, 0, std::vector<uint8_t>(255, 9)) + "\n" + end, 0, ""},
        {"a zero-length data record", IntelHexLine(0x00, 0x200, {}) + "\n" + data + end, 0, ""},

        {"no end record", data, 0, "no end record (type 01)"},
        {"no data record", end, 0, "no data record (type 00)"},
        {"text after the end", data + end + data, 3, "text after the end record"},
        {"a bad checksum", badSum + "\n" + end, 1, "checksum does not match"},
        {"a bad hex digit", data + badDigit + "\n" + end, 2, "column 11 is not a hex digit"},
        {"a line not starting with a colon", data + "hello\n" + end, 2, "does not begin with \":\""},
        {"an empty line before the end", data + "\n" + end, 2, "does not begin with \":\""},
        {"a leading blank", " " + data + end, 1, "does not begin with \":\""},
        {"one digit short", data.substr(0, data.size() - 2) + "\n" + end, 1, "odd number of hex digits"},
        {"count larger than the record", ":0500000001FA\n" + end, 1, "byte count 5 needs 20 hex digits"},
        {"too short for a record", ":0000FF\n" + end, 1, "shorter than count"},
        {"an unknown type", data + IntelHexLine(0x06, 0, {1}) + "\n" + end, 2, "record type 0x06 is not one of"},
        {"an end record with data", data + IntelHexLine(0x01, 0, {1}) + "\n", 2, "type 0x01 needs 0 data bytes"},
        {"a linear base of 3 bytes", IntelHexLine(0x04, 0, {0, 0, 1}) + "\n" + data + end, 1,
         "type 0x04 needs 2 data bytes"},
        {"a start address of 2 bytes", IntelHexLine(0x05, 0, {0, 1}) + "\n" + data + end, 1,
         "type 0x05 needs 4 data bytes"},
        {"a line longer than any record", ":" + std::string(600, '0') + "\n" + end, 1, "too long"},
        {"data only outside the image", IntelHexLine(0x04, 0, {0, 8}) + "\n" + data + end, 0,
         "no data inside the 512 KiB image"},
    };
    for (const auto& c : cases) {
        const LoadReport report = Load(c.text);
        // The format is expected in the report even when the file is refused.
        EXPECT_EQ(report.format, ImageFormat::IntelHex) << c.what;
        if (*c.refused == '\0') {
            EXPECT_EQ(report.outcome, LoadOutcome::Loaded) << c.what << ": " << report.reason;
            continue;
        }
        EXPECT_EQ(report.outcome, LoadOutcome::FormatError) << c.what;
        EXPECT_EQ(report.line, c.line) << c.what << ": " << report.reason;
        EXPECT_NE(report.reason.find(c.refused), std::string::npos) << c.what << ": " << report.reason;
    }
}

// Where bytes land: offset plus the segment (x16) or linear (x65536) base,
// the last base given; pages of every byte marked; bytes past 0x7FFFF dropped.
TEST_F(IntelHexTest, AddressesFollowTheLastBase) {
    // A new base replaces the old one and is not added to it: after base 0x12340, the linear base
    // 7 gives 0x70000 + 0xFFFE = 0x7FFFE. The last data record is given after higher addresses, so
    // the order in the file is not the address order.
    const std::string text = IntelHexLine(0x00, 0x0010, {0xA0}) + "\n" +             // 0x00010
                             IntelHexLine(0x02, 0, {0x12, 0x34}) + "\n" +              // base 0x12340
                             IntelHexLine(0x00, 0x0005, {0xA1}) + "\n" +               // 0x12345
                             IntelHexLine(0x04, 0, {0x00, 0x07}) + "\n" +              // base 0x70000
                             IntelHexLine(0x00, 0xFFFE, {0xA2, 0xA3, 0xA4}) + "\n" +   // 0x7FFFE, one past the end
                             IntelHexLine(0x04, 0, {0x00, 0x03}) + "\n" +              // base 0x30000
                             IntelHexLine(0x00, 0x00FF, {0xA5, 0xA6}) + "\n" +         // 0x300FF, two pages
                             IntelHexEnd() + "\n";
    const LoadReport report = Load(text);
    ASSERT_EQ(report.outcome, LoadOutcome::Loaded) << report.reason;
    EXPECT_EQ(image->bytes[0x00010], 0xA0);
    EXPECT_EQ(image->bytes[0x12345], 0xA1);
    EXPECT_EQ(image->bytes[0x7FFFE], 0xA2);
    EXPECT_EQ(image->bytes[0x7FFFF], 0xA3);
    EXPECT_EQ(image->bytes[0x300FF], 0xA5);
    EXPECT_EQ(image->bytes[0x30100], 0xA6);
    // Of the three bytes from 0x7FFFE, only 0xA4 would land at 0x80000 and is dropped; the other
    // two are kept.
    EXPECT_EQ(report.clippedBytes, 1u);
    // The pages are 0x000, 0x123, 0x300, 0x301 and 0x7FF, each page number being the address
    // divided by 256.
    EXPECT_EQ(image->MarkedPages(), 5u);
    EXPECT_EQ(image->flags[0x301], FlashImage::kMarked);
    ASSERT_EQ(report.ranges.size(), 4u);
    // Ranges are in address order, so 0x300FF comes third although its record is the last one with
    // data. Its two bytes form one range even though they cross a page boundary.
    EXPECT_EQ(report.ranges[2].address, 0x300FFu);
    EXPECT_EQ(report.ranges[2].length, 2u);
    EXPECT_EQ(report.LoadedBytes(), 6u);
}

}  // namespace
}  // namespace zantor
