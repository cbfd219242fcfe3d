/*
 * Feeds S-record text to the loader as single lines, as whole files and as an open stream, then
 * checks the verdict, the image it leaves and the wording of the messages. The larger tests are
 * tables run in a loop: the image is reset to the case's reach, the text is loaded, and the result
 * is compared with the expected one. That reset matters because all loads in a test share the
 * fixture's one image, and marks left by one case would spoil the next one's counts. File tests
 * add a second fixture on top, which writes the bytes to a temporary file and deletes it when the
 * test ends.
 */
#include "LoadFailure.h"
#include "SRecordLoader.h"

#include "SRecordLine.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace zantor {
namespace {

class LoaderTest : public ::testing::Test {
protected:
    // Without an argument the reach is 512 KiB, so tests that need the 16 MiB reach must reset
    // again themselves.
    void SetUp() override { image->Reset(); }
    std::unique_ptr<FlashImage> image = std::make_unique<FlashImage>();
};

// One line and the verdict it must get; reach goes to Reset before the line is loaded, so a case
// that leaves it out is judged against the 512 KiB image.
struct LineCase {
    const char* what;
    std::string line;
    LineVerdict verdict;
    uint32_t reach = FlashImage::kSize;  // an auto device's image reaches 16 MiB
};

TEST_F(LoaderTest, LineVerdicts) {
    const std::vector<uint8_t> four{1, 2, 3, 4};
    std::string lower = test::SRecordLine('1', 0x10, {0xAB, 0xCD});
    for (char& c : lower) c = static_cast<char>(std::tolower(c));
    // The loop above also lowered the S, and a lower-case s is rejected; putting it back leaves
    // the hex digits as the only thing under test.
    lower[0] = 'S';
    std::string badSum = test::SRecordLine('1', 0x10, four);
    // Swapping in 0 or 1 keeps the last character a hex digit but makes it differ from the right
    // one, so the line can fail on its checksum alone.
    badSum.back() = badSum.back() == '0' ? '1' : '0';
    std::string badDigit = test::SRecordLine('1', 0x10, four);
    // Characters 0 to 7 are the type, the count and the four address digits, so index 10 is the
    // first digit of the second data byte.
    badDigit[10] = 'G';
    const std::vector<uint8_t> longest(250, 0x5A);  // S3: 4 + 250 + 1 = byte count 255

    std::string badEnd = test::SRecordLine('9', 0, {});
    badEnd.back() = badEnd.back() == '0' ? '1' : '0';

    // Several addresses sit on an edge. Sixteen bytes at 0x7FFF1 end at 0x80000, one byte past the
    // image, so fifteen are kept and the line still loads. Sixteen bytes at 0xFFFFFFF8 would end
    // at 8 in 32-bit arithmetic, so a range check that wraps would take them for data inside.
    // S4030000FC has a correct checksum (03 + 00 + 00 = 03, complement FC), which leaves its type
    // as the reason to reject it. S1020000 promises two bytes where the address and checksum need
    // three.
    const LineCase cases[] = {
        {"S1 loads", test::SRecordLine('1', 0x1234, four), LineVerdict::Loaded},
        {"S2 loads", test::SRecordLine('2', 0x71234, four), LineVerdict::Loaded},
        {"S3 loads", test::SRecordLine('3', 0x7FFF0, std::vector<uint8_t>(16, 1)), LineVerdict::Loaded},
        {"lower-case hex", lower, LineVerdict::Loaded},
        {"trailing blank", test::SRecordLine('1', 0, four) + " ", LineVerdict::Loaded},
        {"trailing blanks and tabs", test::SRecordLine('1', 0, four) + " \t  \t", LineVerdict::Loaded},
        {"longest record, byte count 255", test::SRecordLine('3', 0x100, longest), LineVerdict::Loaded},
        {"S1 without data", test::SRecordLine('1', 0x300, {}), LineVerdict::Loaded},
        {"S2 without data", test::SRecordLine('2', 0x300, {}), LineVerdict::Loaded},
        {"S2 running past the image keeps its bytes inside", test::SRecordLine('2', 0x7FFF1, std::vector<uint8_t>(16, 1)),
         LineVerdict::Loaded},
        {"header S0", "S00600004844521B", LineVerdict::Skipped},
        {"count S5", "S5030004F8", LineVerdict::Skipped},
        {"count S6", test::SRecordLine('6', 0x10, {}), LineVerdict::Skipped},
        {"end S7", test::SRecordLine('7', 0x1000, {}), LineVerdict::Skipped},
        {"end S8", test::SRecordLine('8', 0x1000, {}), LineVerdict::Skipped},
        {"end S9", "S9030000FC", LineVerdict::Skipped},
        {"S3 at 0x80000", test::SRecordLine('3', 0x80000, four), LineVerdict::Outside},
        {"S3 near the top of 32 bits", test::SRecordLine('3', 0xFFFFFFF8, std::vector<uint8_t>(16, 1)),
         LineVerdict::Outside},
        {"S3 at 0x80000 in a 16 MiB image", test::SRecordLine('3', 0x80000, four), LineVerdict::Loaded, FlashImage::kWideReach},
        {"S3 at 0xFFFFFF in a 16 MiB image", test::SRecordLine('3', 0xFFFFFF, four), LineVerdict::Loaded,
         FlashImage::kWideReach},
        {"S3 at 0x1000000, past a 16 MiB image", test::SRecordLine('3', 0x1000000, four), LineVerdict::Outside,
         FlashImage::kWideReach},
        {"empty line", "", LineVerdict::Rejected},
        {"leading blank", " " + test::SRecordLine('1', 0, four), LineVerdict::Rejected},
        {"lower-case s", "s" + test::SRecordLine('1', 0, four).substr(1), LineVerdict::Rejected},
        {"S and a letter", "SX1234", LineVerdict::Rejected},
        {"SZ", "SZ", LineVerdict::Rejected},
        {"a lone S", "S", LineVerdict::Rejected},
        {"S4", "S4030000FC", LineVerdict::Rejected},
        {"end record with a wrong checksum", badEnd, LineVerdict::Rejected},
        {"header with a non-hex digit", "S00600004G44521B", LineVerdict::Rejected},
        {"header with the wrong byte count", "S00700004844521B", LineVerdict::Rejected},
        {"wrong checksum", badSum, LineVerdict::Rejected},
        {"non-hex digit inside", badDigit, LineVerdict::Rejected},
        {"a hex digit after the checksum: the count is wrong", test::SRecordLine('1', 0, four) + "0", LineVerdict::Rejected},
        {"NUL after the checksum", test::SRecordLine('1', 0, four) + std::string(1, '\0'), LineVerdict::Rejected},
        {"a letter after the checksum", test::SRecordLine('1', 0, four) + "x", LineVerdict::Rejected},
        {"one digit short", test::SRecordLine('1', 0, four).substr(0, test::SRecordLine('1', 0, four).size() - 1),
         LineVerdict::Rejected},
        {"count too small for the address", "S1020000", LineVerdict::Rejected},
        {"end record too short for its address", "S803000000", LineVerdict::Rejected},
        {"data record without a count", "S1", LineVerdict::Rejected},
        {"count is not hex", "S1ZZ0000", LineVerdict::Rejected},
    };
    for (const auto& c : cases) {
        // The reset clears the pages marked by the case before, which the check for zero marked
        // pages below relies on.
        image->Reset(c.reach);
        const LineResult result = LoadSRecordLine(c.line, false, *image);
        EXPECT_EQ(result.verdict, c.verdict) << c.what << ": " << c.line << " (" << result.reason << ")";
        // A rejected line must say why, since file reports pass the reason on to the user.
        if (c.verdict == LineVerdict::Rejected) {
    EXPECT_FALSE(result.reason.empty()) << c.what;
        }
        // The checksum comes last on a line, so this holds only if the loader checks the whole
        // line before it marks a page. Skipped and outside records must leave no mark either.
        if (c.verdict != LineVerdict::Loaded) {
    EXPECT_EQ(image->MarkedPages(), 0u) << c.what;
        }
    }
}

TEST_F(LoaderTest, ACutLineIsNeverLoaded) {
    // This record is complete and correct; the flag saying the line was cut is enough to reject
    // it.
    EXPECT_EQ(LoadSRecordLine(test::SRecordLine('1', 0, {1, 2}), true, *image).verdict, LineVerdict::Rejected);
    // A header is normally skipped, but not when cut. The 602 characters are more than the longest
    // record has: 4 for type and count plus 255 times 2, or 514.
    EXPECT_EQ(LoadSRecordLine("S0" + std::string(600, '4'), true, *image).verdict, LineVerdict::Rejected);
}

TEST_F(LoaderTest, CopiesDataAndMarksEveryPageTheRecordTouches) {
    std::vector<uint8_t> data(32);
    // Values run from 1 to 32, so the first and last byte of the record can be told apart from
    // each other and from the 0xFF of untouched flash.
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i + 1);
    // The 32 bytes fill 0x1F0 to 0x20F and cross the page border at 0x200, so the record touches
    // pages 1 and 2 of 256 bytes each.
    ASSERT_EQ(LoadSRecordLine(test::SRecordLine('2', 0x1F0, data), false, *image).verdict, LineVerdict::Loaded);
    // The neighbours on both sides, 0x1EF and 0x210, must keep their 0xFF; a copy that is off by
    // one shows here.
    EXPECT_EQ(image->bytes[0x1EF], 0xFF);
    EXPECT_EQ(image->bytes[0x1F0], 1);
    EXPECT_EQ(image->bytes[0x20F], 32);
    EXPECT_EQ(image->bytes[0x210], 0xFF);
    EXPECT_EQ(image->flags[1], FlashImage::kMarked);
    EXPECT_EQ(image->flags[2], FlashImage::kMarked);
    EXPECT_EQ(image->MarkedPages(), 2u);

    // A record that ends exactly at the end of the image loads.
    ASSERT_EQ(LoadSRecordLine(test::SRecordLine('3', 0x7FFFE, {0xAA, 0xBB}), false, *image).verdict,
              LineVerdict::Loaded);
    EXPECT_EQ(image->bytes[0x7FFFF], 0xBB);
    // 0x7FFFF divided by 256 gives 2047, the last page of the 512 KiB image.
    EXPECT_EQ(image->flags[2047], FlashImage::kMarked);
}

TEST_F(LoaderTest, ARecordRunningPastTheImageKeepsItsBytesInside) {
    // Six bytes from 0x7FFFC would end at 0x80001. Four fit, up to 0x7FFFF, and two are cut off,
    // so length counts the bytes kept and not those in the record.
    const LineResult result = LoadSRecordLine(test::SRecordLine('3', 0x7FFFC, {1, 2, 3, 4, 5, 6}), false, *image);
    ASSERT_EQ(result.verdict, LineVerdict::Loaded) << result.reason;
    EXPECT_EQ(result.length, 4u);
    EXPECT_EQ(result.clipped, 2u);
    EXPECT_EQ(image->bytes[0x7FFFC], 1);
    EXPECT_EQ(image->bytes[0x7FFFF], 4);
    EXPECT_EQ(image->MarkedPages(), 1u);
}

class LoaderFileTest : public LoaderTest {
protected:
    // Writes the bytes to the running test's file and returns its path. A second call in the same
    // test overwrites that file, so each one must be loaded before the next is written.
    std::string Write(const std::string& bytes) {
        // One file per test: ctest runs tests side by side.
        const std::string path = ::testing::TempDir() + "loader-" +
                                 ::testing::UnitTest::GetInstance()->current_test_info()->name() + "-" +
                                 test::ProcessTag() + ".mot";
        // Binary mode keeps the line breaks exactly as given, also on Windows. The temporary
        // stream closes at the end of the statement, so the bytes are on file before the loader
        // opens it.
        std::ofstream(path, std::ios::binary) << bytes;
        written_.push_back(path);
        return path;
    }
    void TearDown() override {
        // A test that wrote several cases lists the same path more than once; the later removals
        // fail and their result is ignored.
        for (const auto& path : written_) std::remove(path.c_str());
    }

private:
    std::vector<std::string> written_;
};

TEST_F(LoaderFileTest, LineBreakRules) {
    // The two records lie in different pages and do not overlap, so nothing but the line breaks
    // can affect the outcome.
    const std::string a = test::SRecordLine('1', 0x000, {0x11}), b = test::SRecordLine('1', 0x100, {0x22});
    // On a format error, records counts what was loaded before the refused line. In the LF CR case
    // the LF ends the first record and the CR then ends an empty line, so loading stops at 1.
    // Ctrl-Z after five characters leaves S1040 as the last line, which is no valid record. Ctrl-Z
    // at the start of a line leaves nothing to judge, so that file loads.
    const struct {
        const char* what;
        std::string bytes;
        LoadOutcome outcome;
        std::size_t records;
    } cases[] = {
        {"CR LF", a + "\r\n" + b + "\r\n", LoadOutcome::Loaded, 2},
        {"LF only", a + "\n" + b + "\n", LoadOutcome::Loaded, 2},
        {"CR only", a + "\r" + b + "\r", LoadOutcome::Loaded, 2},
        {"mixed line ends", a + "\r" + b + "\n" + a + "\r\n", LoadOutcome::Loaded, 3},
        {"last line without a break", a + "\n" + b, LoadOutcome::Loaded, 2},
        {"Ctrl-Z ends the file", a + "\r\n\x1A" + "garbage\r\n", LoadOutcome::Loaded, 1},
        {"Ctrl-Z mid-line ends it", a + "\n" + b.substr(0, 5) + "\x1A" + b.substr(5), LoadOutcome::FormatError, 1},
        {"an empty last line", a + "\r\n\r\n", LoadOutcome::FormatError, 1},
        {"LF CR makes an empty line", a + "\n\r" + b + "\n", LoadOutcome::FormatError, 1},
        {"a record after an end record is still read", "S9030000FC\n" + a + "\n", LoadOutcome::Loaded, 1},
        {"text after an end record", a + "\nS9030000FC\nhello\n", LoadOutcome::FormatError, 1},
    };
    for (const auto& c : cases) {
        image->Reset();
        const LoadReport report = LoadSRecordFile(Write(c.bytes), *image);
        EXPECT_EQ(report.outcome, c.outcome) << c.what << " (" << report.reason << ")";
        EXPECT_EQ(report.records, c.records) << c.what;
    }
}

// Nothing to write must never end as a successful write.
TEST_F(LoaderFileTest, AFileWithoutDataInsideTheImageIsRefused) {
    // The records in these files are well formed, so the refusal comes from the file as a whole:
    // either it holds no data record or all of its data lies beyond the reach. The two wide cases
    // differ in scale only, 0x100000 being past 512 KiB and 0x1000000 just past 16 MiB.
    const struct {
        const char* what;
        std::string bytes;
        const char* reason;
        uint32_t reach = FlashImage::kSize;
    } cases[] = {
        {"empty file", "", "no S1, S2 or S3 record"},
        {"header and end only", "S00600004844521B\nS9030000FC\n", "no S1, S2 or S3 record"},
        {"CR line ends, header and end only", "S00600004844521B\rS9030000FC\r", "no S1, S2 or S3 record"},
        {"data wholly outside the image", test::SRecordLine('3', 0x100000, {1, 2}) + "\nS70500000000FA\n",
         "no data inside the 512 KiB image"},
        {"data wholly above a 16 MiB image", test::SRecordLine('3', 0x1000000, {1, 2}) + "\nS70500000000FA\n",
         "no data inside the 16 MiB image (0x00000-0xFFFFFF)", FlashImage::kWideReach},
    };
    for (const auto& c : cases) {
        image->Reset(c.reach);
        const std::string path = Write(c.bytes);
        const LoadReport report = LoadSRecordFile(path, *image);
        EXPECT_EQ(report.outcome, LoadOutcome::FormatError) << c.what;
        const auto notes = LoadDiagnostics(path, report);
        // A failed load yields its reason and no further notes: the empty file lacks an end record
        // too, yet that is not reported.
        ASSERT_EQ(notes.size(), 1u) << c.what;
        // The fault belongs to no single line, so the note has the path and the reason without a
        // line number between them.
        EXPECT_EQ(notes[0], path + ": " + report.reason) << c.what;
        EXPECT_NE(report.reason.find(c.reason), std::string::npos) << c.what << ": " << report.reason;
        EXPECT_EQ(LoadFailureStatus(report.outcome), Status::IgnoreFileFormat);
    }
}

TEST_F(LoaderFileTest, NotesOnAFileThatLoaded) {
    const std::string end = "S9030000FC\n";
    const struct {
        const char* what;
        std::string bytes;
        std::vector<std::string> notes;  // a part of each note, in order
        uint32_t reach = FlashImage::kSize;
    } cases[] = {
        {"a clean file", test::SRecordLine('1', 0x10, {1}) + "\n" + end, {}},
        {"no end record", test::SRecordLine('1', 0x10, {1}) + "\n", {"no end record (S7, S8 or S9)"}},
        {"overlapping records",
         test::SRecordLine('1', 0x10, {1, 2, 3, 4}) + "\n" + test::SRecordLine('1', 0x20, {5}) + "\n" + test::SRecordLine('1', 0x12, {9, 9, 9, 9}) + "\n" + end,
         {":3: 2 byte(s) written more than once by overlapping records, the first at 0x00012"}},
        {"record wholly outside", test::SRecordLine('1', 0x10, {1}) + "\n" + test::SRecordLine('3', 0x90000, {1}) + "\n" + end,
         {"1 record(s) outside the 512 KiB image were skipped"}},
        {"record running past the end", test::SRecordLine('3', 0x7FFFE, {1, 2, 3}) + "\n" + end,
         {"1 data byte(s) beyond 0x7FFFF were skipped"}},
        {"past 0x7FFFF in a 16 MiB image", test::SRecordLine('3', 0x7FFFE, {1, 2, 3}) + "\n" + test::SRecordLine('3', 0x90000, {1}) + "\n" + end,
         {}, FlashImage::kWideReach},
        {"record wholly outside a 16 MiB image", test::SRecordLine('1', 0x10, {1}) + "\n" + test::SRecordLine('3', 0x1000000, {1}) + "\n" + end,
         {"1 record(s) outside the 16 MiB image were skipped"}, FlashImage::kWideReach},
        {"record running past a 16 MiB image", test::SRecordLine('3', 0xFFFFFE, {1, 2, 3}) + "\n" + end,
         {"1 data byte(s) beyond 0xFFFFFF were skipped"}, FlashImage::kWideReach},
    };
    for (const auto& c : cases) {
        image->Reset(c.reach);
        const std::string path = Write(c.bytes);
        const LoadReport report = LoadSRecordFile(path, *image);
        ASSERT_EQ(report.outcome, LoadOutcome::Loaded) << c.what << ": " << report.reason;
        const auto notes = LoadDiagnostics(path, report);
        // This must stop the test on a mismatch, because the loop below indexes the expected notes
        // by the number of actual ones.
        ASSERT_EQ(notes.size(), c.notes.size()) << c.what;
        for (std::size_t i = 0; i < notes.size(); ++i)
            EXPECT_NE(notes[i].find(c.notes[i]), std::string::npos) << c.what << ": " << notes[i];
    }
    // The last record's bytes are the ones kept.
    image->Reset();
    // The second record overwrites only 0x11, so 0x10 must still hold the first record's byte.
    LoadSRecordFile(Write(test::SRecordLine('1', 0x10, {1, 2}) + "\n" + test::SRecordLine('1', 0x11, {7}) + "\n" + end), *image);
    EXPECT_EQ(image->bytes[0x10], 1);
    EXPECT_EQ(image->bytes[0x11], 7);
}

TEST_F(LoaderFileTest, ReportsWhereAndWhy) {
    const LoadReport report =
        LoadSRecordFile(Write("S00600004844521B\n" + test::SRecordLine('1', 0, {1}) + "\nS1130000FFFF\n"), *image);
    EXPECT_EQ(report.outcome, LoadOutcome::FormatError);
    EXPECT_EQ(report.line, 3u);
    EXPECT_NE(report.reason.find("byte count"), std::string::npos) << report.reason;
}

TEST_F(LoaderFileTest, CountsRangeAndRecordsOutsideTheImage) {
    const LoadReport report = LoadSRecordFile(
        Write(test::SRecordLine('2', 0x400, {1, 2, 3}) + "\n" + test::SRecordLine('3', 0x90000, {1}) + "\n" +
              test::SRecordLine('1', 0x120, {9}) + "\n"),
        *image);
    ASSERT_EQ(report.outcome, LoadOutcome::Loaded) << report.reason;
    EXPECT_EQ(report.records, 2u);
    EXPECT_EQ(report.outside, 1u);
    // The lowest address comes from the last record in the file, so the range must not depend on
    // the order of records. The skipped one at 0x90000 must not widen it.
    EXPECT_EQ(report.lowAddress, 0x120u);
    // The high address is one past the last byte loaded: 0x400 plus 3.
    EXPECT_EQ(report.highAddress, 0x403u);
}

// An image that may reach 16 MiB holds as much as the file fills, in whole
// pages, and counts its ranges above 0x7FFFF as below.
TEST_F(LoaderFileTest, AWideImageGrowsToItsHighestRecord) {
    image->Reset(FlashImage::kWideReach);
    const LoadReport report = LoadSRecordFile(
        Write(test::SRecordLine('3', 0x7FFFE, {1, 2, 3, 4}) + "\n" + test::SRecordLine('3', 0xC0010, {5}) + "\n" + test::SRecordLine('1', 0x10, {6}) + "\n"),
        *image);
    ASSERT_EQ(report.outcome, LoadOutcome::Loaded) << report.reason;
    EXPECT_EQ(report.clippedBytes, 0u);
    // The last byte is at 0xC0010, and rounding its end up to a whole page of 0x100 gives 0xC0100,
    // or 0xC01 pages.
    EXPECT_EQ(image->Size(), 0xC0100u);
    EXPECT_EQ(image->Pages(), 0xC01u);
    // The first record's four bytes run from 0x7FFFE to 0x80001, so its last two lie above the 512
    // KiB line. Growing the image must keep bytes already loaded and fill the rest with 0xFF.
    EXPECT_EQ(image->bytes[0x80001], 4);
    EXPECT_EQ(image->bytes[0x80002], 0xFF);
    EXPECT_EQ(image->bytes[0xC0010], 5);
    EXPECT_EQ(image->bytes[0xC00FF], 0xFF);
    EXPECT_EQ(image->flags[0x7FF], FlashImage::kMarked);
    EXPECT_EQ(image->flags[0x800], FlashImage::kMarked);
    EXPECT_EQ(image->flags[0xC00], FlashImage::kMarked);
    // Pages 0x7FF, 0x800 and 0xC00, and page 0 for the record at 0x10; the pages in the gap exist
    // but stay unmarked.
    EXPECT_EQ(image->MarkedPages(), 4u);
    // Ranges come in address order, although the file gives the record at 0x10 last.
    const std::vector<std::pair<uint32_t, uint32_t>> expected{{0x10, 1}, {0x7FFFE, 4}, {0xC0010, 1}};
    std::vector<std::pair<uint32_t, uint32_t>> ranges;
    for (const LoadedRange& range : report.ranges) ranges.emplace_back(range.address, range.length);
    EXPECT_EQ(ranges, expected);
    EXPECT_EQ(report.highAddress, 0xC0011u);
    // A fixed device's image stays 512 KiB whatever the file holds.
    image->Reset();
    LoadSRecordFile(Write(test::SRecordLine('3', 0xC0010, {5}) + "\n" + test::SRecordLine('1', 0x10, {6}) + "\n"), *image);
    EXPECT_EQ(image->Size(), FlashImage::kSize);
}

// Only a regular file is read: a device or a FIFO may never end, or never
// open (a FIFO without a writer).
TEST_F(LoaderFileTest, FilesThatCannotBeOpened) {
#ifndef _WIN32
    const std::string fifo = ::testing::TempDir() + "loader-fifo-" + test::ProcessTag();
    // A FIFO left by an earlier run would make mkfifo fail.
    std::remove(fifo.c_str());
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
#endif
    const struct {
        std::string path;
        const char* reason;
    } cases[] = {
        {::testing::TempDir() + "no-such.mot", "cannot be opened: "},
        {::testing::TempDir(), "is a folder"},
#ifdef _WIN32
        {"NUL", "not a regular file"},
#else
        {"/dev/zero", "is a character device, not a regular file"},
        {fifo, "is a FIFO, not a regular file"},
#endif
    };
    for (const auto& c : cases) {
        const LoadReport report = LoadSRecordFile(c.path, *image);
        // These are open errors and not format errors, as the content is not judged at all.
        EXPECT_EQ(report.outcome, LoadOutcome::OpenError) << c.path;
        EXPECT_NE(report.reason.find(c.reason), std::string::npos) << c.path << ": " << report.reason;
    }
#ifndef _WIN32
    std::remove(fifo.c_str());
#endif
}

// A line that does not end is refused once it is longer than any record, and
// nothing after that is read (a file of zeros may be gigabytes long).
TEST_F(LoaderTest, AnEndlessLineIsNotReadOn) {
    // A run of S begins like a record, while NULs look like an empty string to code that measures
    // a line with strlen, so both fills are tried.
    for (const char fill : {'S', '\0'}) {
        // The deleter closes the file when the iteration ends, also after a failed assertion, and
        // a tmpfile is deleted on closing.
        std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::tmpfile(), std::fclose);
        ASSERT_TRUE(file);
        const std::string block(1 << 16, fill);
        // 64 blocks of 65536 bytes make one line of 4 MiB.
        for (int i = 0; i < 64; ++i) std::fwrite(block.data(), 1, block.size(), file.get());
        // Besides going back to the start, this is the positioning call C requires between writing
        // to a stream and reading from it.
        std::rewind(file.get());
        image->Reset();
        const LoadReport report = LoadSRecordStream(file.get(), *image);
        EXPECT_EQ(report.outcome, LoadOutcome::FormatError) << int(fill);
        EXPECT_EQ(report.line, 1u) << int(fill);
        // ftell gives how far the loader has consumed the stream, whatever stdio buffered ahead.
        // The limit leaves room above the 514 characters of the longest record, but a loader that
        // reads in larger blocks would fail here.
        EXPECT_LT(std::ftell(file.get()), 2048) << int(fill) << ": read on past the longest record";
    }
}

}  // namespace
}  // namespace zantor
