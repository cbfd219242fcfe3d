/*
 * Checks the S-record loader at two levels: single lines through LoadSRecordLine, and whole files
 * through LoadSRecordFile. Record builds lines with correct checksums, which tests then use as
 * they are or damage in one place. A line gets one of four verdicts, and a file gets an outcome
 * with counts, an address range and, on failure, a line number and reason. The fixture's image is
 * shared within a test, so tables that go through many cases reset it before each one.
 */
#include "SRecordLoader.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <unistd.h>

namespace zantor {
namespace {

// A record line with a correct checksum for the given type, address and data.
std::string Record(char type, uint32_t address, const std::vector<uint8_t>& data, int countDelta = 0) {
    const int addressBytes = type == '1' ? 2 : type == '2' ? 3 : 4;
    // The count byte covers address, data and checksum, but not itself: S1 with four data bytes
    // gives 2 + 4 + 1 = 7.
    const int count = addressBytes + static_cast<int>(data.size()) + 1 + countDelta;
    std::vector<uint8_t> bytes{static_cast<uint8_t>(count)};
    // The address is written high byte first.
    for (int i = addressBytes - 1; i >= 0; --i) bytes.push_back(static_cast<uint8_t>(address >> (8 * i)));
    bytes.insert(bytes.end(), data.begin(), data.end());
    unsigned sum = 0;
    for (uint8_t b : bytes) sum += b;
    // The checksum is the inverted low byte of the sum over count, address and data. S1 at address
    // 0 with the single byte 01 sums to 04 + 01 = 05, so the line is S104000001FA.
    bytes.push_back(static_cast<uint8_t>(~sum));
    std::string line = std::string("S") + type;
    char hex[3];
    for (uint8_t b : bytes) {
        std::snprintf(hex, sizeof hex, "%02X", b);
        line += hex;
    }
    return line;
}

class LoaderTest : public ::testing::Test {
protected:
    void SetUp() override { image->Reset(); }
    std::unique_ptr<FlashImage> image = std::make_unique<FlashImage>();
};

// The verdict is the whole expectation; the test adds that a rejected line gives a reason and that
// a line not loaded marks no page.
struct LineCase {
    const char* what;
    std::string line;
    LineVerdict verdict;
};

TEST_F(LoaderTest, LineVerdicts) {
    const std::vector<uint8_t> four{1, 2, 3, 4};
    std::string lower = Record('1', 0x10, {0xAB, 0xCD});
    for (char& c : lower) c = static_cast<char>(std::tolower(c));
    // The loop lowered the S as well, and a lower-case s is rejected, so it is put back to leave
    // only the hex digits in lower case.
    lower[0] = 'S';
    std::string badSum = Record('1', 0x10, four);
    // Picks a digit that surely differs from the one in place, whatever the checksum is.
    badSum.back() = badSum.back() == '0' ? '1' : '0';
    std::string badDigit = Record('1', 0x10, four);
    // Characters 0 to 7 hold the type, count and 16-bit address, so index 10 is the first digit of
    // the second data byte.
    badDigit[10] = 'G';
    const std::vector<uint8_t> longest(250, 0x5A);  // S3: 4 + 250 + 1 = byte count 255

    // The address rows test the end of the record, not just its start. Sixteen bytes at 0x7FFF0
    // end exactly at 0x80000 and load; one address higher they are outside. At 0xFFFFFFF8 the end
    // would wrap round to 8 in 32 bits and seem to lie inside the image.
    const LineCase cases[] = {
        {"S1 loads", Record('1', 0x1234, four), LineVerdict::Loaded},
        {"S2 loads", Record('2', 0x71234, four), LineVerdict::Loaded},
        {"S3 loads", Record('3', 0x7FFF0, std::vector<uint8_t>(16, 1)), LineVerdict::Loaded},
        {"lower-case hex", lower, LineVerdict::Loaded},
        {"one extra trailing character", Record('1', 0, four) + " ", LineVerdict::Loaded},
        {"longest record, byte count 255", Record('3', 0x100, longest), LineVerdict::Loaded},
        {"S1 without data", Record('1', 0x300, {}), LineVerdict::Loaded},
        {"S2 without data", Record('2', 0x300, {}), LineVerdict::Loaded},
        {"header S0", "S00600004844521B", LineVerdict::Skipped},
        {"count S5", "S5030004F8", LineVerdict::Skipped},
        {"end S9", "S9030000FC", LineVerdict::Skipped},
        {"S and a letter", "SX1234", LineVerdict::Skipped},
        {"a lone S", "S", LineVerdict::Skipped},
        {"S2 past the image by one byte", Record('2', 0x7FFF1, std::vector<uint8_t>(16, 1)),
         LineVerdict::Outside},
        {"S3 at 0x80000", Record('3', 0x80000, four), LineVerdict::Outside},
        {"S3 near the top of 32 bits", Record('3', 0xFFFFFFF8, std::vector<uint8_t>(16, 1)),
         LineVerdict::Outside},
        {"empty line", "", LineVerdict::Rejected},
        {"leading blank", " " + Record('1', 0, four), LineVerdict::Rejected},
        {"lower-case s", "s" + Record('1', 0, four).substr(1), LineVerdict::Rejected},
        {"wrong checksum", badSum, LineVerdict::Rejected},
        {"non-hex digit inside", badDigit, LineVerdict::Rejected},
        {"two extra characters", Record('1', 0, four) + "  ", LineVerdict::Rejected},
        {"one digit short", Record('1', 0, four).substr(0, Record('1', 0, four).size() - 1),
         LineVerdict::Rejected},
        {"count too small for the address", "S1020000", LineVerdict::Rejected},
        {"data record without a count", "S1", LineVerdict::Rejected},
        {"count is not hex", "S1ZZ0000", LineVerdict::Rejected},
    };
    for (const auto& c : cases) {
        // Without this, marks from an earlier loaded case would fail the check for zero marked
        // pages below.
        image->Reset();
        const LineResult result = LoadSRecordLine(c.line, false, *image);
        EXPECT_EQ(result.verdict, c.verdict) << c.what << ": " << c.line << " (" << result.reason << ")";
        if (c.verdict == LineVerdict::Rejected) {
    EXPECT_FALSE(result.reason.empty()) << c.what;
        }
        if (c.verdict != LineVerdict::Loaded) {
    EXPECT_EQ(image->MarkedPages(), 0u) << c.what;
        }
    }
}

TEST_F(LoaderTest, ACutLineIsNeverLoaded) {
    // The record is valid as it stands, so the flag that says the line was cut must be what
    // rejects it. A cut S0 line is still skipped, since it carries nothing for the image.
    EXPECT_EQ(LoadSRecordLine(Record('1', 0, {1, 2}), true, *image).verdict, LineVerdict::Rejected);
    EXPECT_EQ(LoadSRecordLine("S0" + std::string(600, '4'), true, *image).verdict, LineVerdict::Skipped);
}

TEST_F(LoaderTest, CopiesDataAndMarksEveryPageTheRecordTouches) {
    std::vector<uint8_t> data(32);
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i + 1);
    // The 32 bytes from 0x1F0 run to 0x20F, half of them in page 1 and half in page 2, so both
    // pages must be marked. The bytes just before and after must keep the 0xFF that Reset left
    // there.
    ASSERT_EQ(LoadSRecordLine(Record('2', 0x1F0, data), false, *image).verdict, LineVerdict::Loaded);
    EXPECT_EQ(image->bytes[0x1EF], 0xFF);
    EXPECT_EQ(image->bytes[0x1F0], 1);
    EXPECT_EQ(image->bytes[0x20F], 32);
    EXPECT_EQ(image->bytes[0x210], 0xFF);
    EXPECT_EQ(image->flags[1], FlashImage::kMarked);
    EXPECT_EQ(image->flags[2], FlashImage::kMarked);
    EXPECT_EQ(image->MarkedPages(), 2u);

    // A record that ends exactly at the end of the image loads.
    ASSERT_EQ(LoadSRecordLine(Record('3', 0x7FFFE, {0xAA, 0xBB}), false, *image).verdict,
              LineVerdict::Loaded);
    EXPECT_EQ(image->bytes[0x7FFFF], 0xBB);
    EXPECT_EQ(image->flags[2047], FlashImage::kMarked);
}

// Adds files on disk to the image fixture, for tests of what the line tests cannot reach: line
// breaks, line numbers and totals.
class LoaderFileTest : public LoaderTest {
protected:
    std::string Write(const std::string& bytes) {
        // One file per test: ctest runs tests side by side.
        const std::string path = ::testing::TempDir() + "loader-" +
                                 ::testing::UnitTest::GetInstance()->current_test_info()->name() + "-" +
                                 std::to_string(getpid()) + ".mot";
        // Binary mode keeps CR, LF and Ctrl-Z as given. The temporary stream closes at the end of
        // this statement, so the file is complete before the loader opens it. Cases of one test
        // reuse the same path, each overwriting the last.
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
};

TEST_F(LoaderFileTest, LineBreakRules) {
    const std::string a = Record('1', 0x000, {0x11}), b = Record('1', 0x100, {0x22});
    const struct {
        const char* what;
        std::string bytes;
        LoadOutcome outcome;
        // Counts the data records loaded, also when the file then fails: the empty last line is an
        // error, yet the record before it has been counted.
        std::size_t records;
    } cases[] = {
        {"empty file", "", LoadOutcome::Loaded, 0},
        {"CR LF", a + "\r\n" + b + "\r\n", LoadOutcome::Loaded, 2},
        {"LF only", a + "\n" + b + "\n", LoadOutcome::Loaded, 2},
        {"last line without a break", a + "\n" + b, LoadOutcome::Loaded, 2},
        {"lone CRs join the lines into one", a + "\r" + b + "\r", LoadOutcome::FormatError, 0},
        {"Ctrl-Z ends the file", a + "\r\n\x1A" + "garbage\r\n", LoadOutcome::Loaded, 1},
        {"an empty last line", a + "\r\n\r\n", LoadOutcome::FormatError, 1},
        {"a record after an end record is still read", "S9030000FC\n" + a + "\n", LoadOutcome::Loaded, 1},
        {"text after an end record", "S9030000FC\nhello\n", LoadOutcome::FormatError, 0},
    };
    for (const auto& c : cases) {
        image->Reset();
        const LoadReport report = LoadSRecordFile(Write(c.bytes), *image);
        EXPECT_EQ(report.outcome, c.outcome) << c.what << " (" << report.reason << ")";
        EXPECT_EQ(report.records, c.records) << c.what;
    }
}

TEST_F(LoaderFileTest, ReportsWhereAndWhy) {
    // The third line claims 0x13 = 19 bytes but only four follow. The first line is a header that
    // loads nothing, and it still counts towards the line number, which starts at 1.
    const LoadReport report =
        LoadSRecordFile(Write("S00600004844521B\n" + Record('1', 0, {1}) + "\nS1130000FFFF\n"), *image);
    EXPECT_EQ(report.outcome, LoadOutcome::FormatError);
    EXPECT_EQ(report.line, 3u);
    EXPECT_NE(report.reason.find("byte count"), std::string::npos) << report.reason;
}

TEST_F(LoaderFileTest, CountsRangeAndRecordsOutsideTheImage) {
    const LoadReport report = LoadSRecordFile(
        Write(Record('2', 0x400, {1, 2, 3}) + "\n" + Record('3', 0x90000, {1}) + "\n" +
              Record('1', 0x120, {9}) + "\n"),
        *image);
    ASSERT_EQ(report.outcome, LoadOutcome::Loaded);
    EXPECT_EQ(report.records, 2u);
    // A record outside the image is counted apart and neither fails the file nor widens the range.
    EXPECT_EQ(report.outside, 1u);
    // The lowest address comes from the last record, so the range is a true minimum and not the
    // first address seen. The high end is exclusive: three bytes from 0x400 give 0x403.
    EXPECT_EQ(report.lowAddress, 0x120u);
    EXPECT_EQ(report.highAddress, 0x403u);
}

TEST_F(LoaderFileTest, FilesThatCannotBeOpened) {
    EXPECT_EQ(LoadSRecordFile(::testing::TempDir() + "no-such.mot", *image).outcome, LoadOutcome::OpenError);
    // A directory has to be reported as an open error too, not read as an empty file, which would
    // count as loaded.
    EXPECT_EQ(LoadSRecordFile(::testing::TempDir(), *image).outcome, LoadOutcome::OpenError);
}

}  // namespace
}  // namespace zantor
