// srec_cat, a loader no one here wrote, as the oracle of ours: the same files
// must be accepted or refused alike and load the same 512 KiB image, but for
// the few differences listed below, each of which is on purpose.
#include "ChildProcess.h"
#include "SRecordLoader.h"

#include "SRecordLine.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <unistd.h>

namespace zantor {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Test data in steps of 7, wrapping at 256. As 7 is odd, no value repeats within 256 bytes, so a
// shifted or swapped byte shows up in the image comparison.
std::vector<uint8_t> Bytes(std::size_t count, uint8_t first) {
    std::vector<uint8_t> bytes(count);
    for (std::size_t i = 0; i < count; ++i) bytes[i] = static_cast<uint8_t>(first + i * 7);
    return bytes;
}

// The two one-sided values demand that the loaders disagree. A listed difference that disappears
// therefore fails the test too, and its case must then be changed to Same.
enum class Expect {
    Same,            // both accept with the same image, or both refuse
    OnlyOursRefuses, // on purpose: see the case's name
    OnlyOursAccepts, // on purpose: see the case's name
};

struct OracleCase {
    const char* what;
    std::string text;
    Expect expect = Expect::Same;
};

// What one loader made of a file. The image is compared only when both loaders accepted, and why
// serves only the failure messages.
struct Verdict {
    bool accepted = false;
    std::vector<uint8_t> image;
    std::string why;
};

// Runs both loaders on one file in a folder shared by the whole suite. The names in it are fixed,
// so a case must be finished with both loaders before the next is written.
class SRecordOracle : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // The process id keeps test processes that run side by side out of each other's folder.
        folder_ = fs::path(::testing::TempDir()) / ("oracle-" + std::to_string(getpid()));
        fs::create_directories(folder_);
    }
    static void TearDownTestSuite() { fs::remove_all(folder_); }

    static std::string Put(const std::string& text) {
        const std::string path = (folder_ / "case.mot").string();
        // Binary mode matters as the cases contain lone CRs and a NUL that both loaders must see
        // unchanged.
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }

    static Verdict Ours(const std::string& path) {
        auto image = std::make_unique<FlashImage>();
        // The default reach gives a 512 KiB image, the same size that the srec_cat command line
        // below crops and fills to.
        image->Reset();
        const LoadReport report = LoadSRecordFile(path, *image);
        return {report.outcome == LoadOutcome::Loaded, {image->bytes.begin(), image->bytes.end()}, report.reason};
    }

    // Overlapping bytes take the last value, as ours do; the image is cut
    // to 512 KiB and filled with 0xFF where nothing was loaded.
    static Verdict Oracle(const std::string& path) {
        const std::string out = (folder_ / "oracle.bin").string(), err = (folder_ / "oracle.err").string();
        // If srec_cat refuses the file it may write no output, and the image of the case before
        // would then be read as this one's.
        fs::remove(out);
        // Filters apply from left to right: crop drops what lies at or above 0x80000, then fill
        // puts 0xFF in the gaps, so the output starts at address 0 and has the full length.
        // Contradictory bytes only warn, as an error would make srec_cat refuse overlapping
        // records.
        test::ChildProcess cat({test::kSrecCat, "-contradictory-bytes=warning", path, "-Motorola", "-crop", "0",
                                "0x80000", "-fill", "0xFF", "0", "0x80000", "-o", out, "-binary"},
                               (folder_ / "oracle.out").string(), err);
        Verdict verdict;
        // The exit status alone decides; a warning on the error output still counts as accepted.
        verdict.accepted = cat.Wait(10s) == 0;
        verdict.why = test::ReadWholeFile(err);
        const std::string bytes = test::ReadWholeFile(out);
        verdict.image.assign(bytes.begin(), bytes.end());
        return verdict;
    }

    static fs::path folder_;
};

// A static data member that is not inline needs this one definition outside the class.
fs::path SRecordOracle::folder_;

TEST_F(SRecordOracle, SameVerdictAndImageAsSrecCat) {
    // Stops here, so that a missing program is reported once and not as a failure of case after
    // case.
    ASSERT_TRUE(fs::exists(test::kSrecCat)) << "srec_cat is missing: scripts/install-deps installs srecord";
    const std::string header = test::SRecordLine('0', 0, {'z', 'a', 'n'}), end = test::SRecordLine('9', 0, {});
    // The first record fills 0x100 to 0x10F, the second 0x1F8 to 0x217, across the page border at
    // 0x200. They do not overlap, so either order must give the same image.
    const std::string a = test::SRecordLine('1', 0x0100, Bytes(16, 1)), b = test::SRecordLine('2', 0x01F8, Bytes(32, 9));
    std::string badEnd = end;
    // Flipping the lowest bit turns the final C of S9030000FC into B, still a hex digit, so only
    // the checksum is wrong.
    badEnd.back() ^= 1;
    std::string lowerHex = test::SRecordLine('3', 0x2000, Bytes(8, 0xA0));
    // Starts after the type, since a lower-case s is a case of its own further down.
    for (std::size_t i = 2; i < lowerHex.size(); ++i) lowerHex[i] = static_cast<char>(std::tolower(lowerHex[i]));
    std::string badDigit = a;
    badDigit[12] = 'G';
    // Cases that name no expectation must come out the same. Sixteen bytes at 0x7FFF8 have eight
    // inside and eight beyond the image, and both loaders must keep the first eight. S1020000FD
    // has a correct checksum, so its byte count is the only fault.
    const OracleCase cases[] = {
        {"plain S1 and S2, CR LF", header + "\r\n" + a + "\r\n" + b + "\r\n" + end + "\r\n"},
        {"LF only, no header", a + "\n" + b + "\n" + end + "\n"},
        {"last line without a break", a + "\n" + end},
        {"S3 with lower-case hex", lowerHex + "\n" + test::SRecordLine('7', 0, {}) + "\n"},
        {"longest S3, byte count 255", test::SRecordLine('3', 0x4000, Bytes(250, 3)) + "\n" + end + "\n"},
        {"S2 ending exactly at 0x7FFFF", test::SRecordLine('2', 0x7FFF0, Bytes(16, 5)) + "\n" + test::SRecordLine('8', 0, {}) + "\n"},
        {"S2 running past 0x7FFFF keeps the bytes inside", a + "\n" + test::SRecordLine('2', 0x7FFF8, Bytes(16, 5)) + "\n" + end + "\n"},
        {"a record wholly outside, skipped", a + "\n" + test::SRecordLine('3', 0x90000, Bytes(4, 1)) + "\n" + end + "\n"},
        {"overlapping records, the last wins", a + "\n" + test::SRecordLine('1', 0x0104, Bytes(4, 0xEE)) + "\n" + end + "\n"},
        {"records out of order", b + "\n" + a + "\n" + end + "\n"},
        {"an S1 without data", test::SRecordLine('1', 0x300, {}) + "\n" + a + "\n" + end + "\n"},
        {"no end record", header + "\n" + a + "\n"},
        {"a data record after the end record", end + "\n" + a + "\n"},
        {"a bad data checksum", a.substr(0, a.size() - 1) + (a.back() == '0' ? "1" : "0") + "\n"},
        {"a bad end-record checksum", a + "\n" + badEnd + "\n"},
        {"a bad header checksum", "S00600004844521C\n" + a + "\n"},
        {"a non-hex digit", badDigit + "\n" + end + "\n"},
        {"one digit short", a.substr(0, a.size() - 1) + "\n"},
        {"a hex digit after the checksum", a + "0\n" + end + "\n"},
        {"a NUL after the checksum", a + std::string(1, '\0') + "\n" + end + "\n"},
        {"S4", a + "\nS4030000FC\n"},
        {"S followed by a letter", a + "\nSZ\n"},
        {"a lone S", a + "\nS\n"},
        {"count too small for the address", a + "\nS1020000FD\n"},

        {"an empty line: refused here, as the chip's tools refuse it", a + "\n\n" + end + "\n",
         Expect::OnlyOursRefuses},
        {"a line not starting with S: refused, not skipped", a + "\nhello\n" + end + "\n", Expect::OnlyOursRefuses},
        {"lower-case s: refused, not skipped", a + "\ns" + b.substr(1) + "\n", Expect::OnlyOursRefuses},
        {"an empty file: nothing to write", "", Expect::OnlyOursRefuses},
        {"header and end only: nothing to write", header + "\n" + end + "\n", Expect::OnlyOursRefuses},
        {"data wholly outside the image: nothing to write", test::SRecordLine('3', 0x100000, Bytes(4, 1)) + "\n" + end + "\n",
         Expect::OnlyOursRefuses},
        {"blanks after the checksum are tolerated", a + " \t\n" + end + "\n", Expect::OnlyOursAccepts},
        {"lone CRs end lines", a + "\r" + b + "\r" + end + "\r", Expect::OnlyOursAccepts},
        {"an S5 whose count does not match is not checked", test::SRecordLine('5', 7, {}) + "\n" + a + "\n",
         Expect::OnlyOursAccepts},
    };
    for (const auto& c : cases) {
        const std::string path = Put(c.text);
        const Verdict ours = Ours(path), oracle = Oracle(path);
        switch (c.expect) {
        case Expect::Same:
            EXPECT_EQ(ours.accepted, oracle.accepted)
                << c.what << "\n  ours: " << ours.why << "\n  srec_cat: " << oracle.why;
            // A refused file has no image worth comparing, and a differing verdict has already
            // been reported above.
            if (ours.accepted && oracle.accepted) {
                // Vector equality also compares lengths, so srec_cat's output must be exactly
                // 0x80000 bytes long.
                EXPECT_TRUE(ours.image == oracle.image) << c.what << ": the images differ";
            }
            break;
        // Both sides are checked: a refusal by srec_cat as well would mean the case no longer
        // shows a difference.
        case Expect::OnlyOursRefuses:
            EXPECT_FALSE(ours.accepted) << c.what;
            EXPECT_TRUE(oracle.accepted) << c.what << ": " << oracle.why;
            break;
        case Expect::OnlyOursAccepts:
            EXPECT_TRUE(ours.accepted) << c.what << ": " << ours.why;
            EXPECT_FALSE(oracle.accepted) << c.what;
            break;
        }
    }
}

}  // namespace
}  // namespace zantor
