// Tools no one here wrote as the oracles of our readers: srec_cat reads
// Intel HEX and raw binaries, a real SH assembler and linker make the ELF
// files and their objcopy says what those files hold. Each fixture must load
// to the very 512 KiB image the oracle makes of it (0xFF where nothing is).
#include "ChildProcess.h"
#include "IntelHexLine.h"
#include "ProgramFile.h"
#include "SRecordLine.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <random>

namespace zantor {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::IntelHexEnd;
using test::IntelHexLine;

constexpr const char* kAs = "/usr/bin/sh4-linux-gnu-as";
constexpr const char* kLd = "/usr/bin/sh4-linux-gnu-ld";
constexpr const char* kObjcopy = "/usr/bin/sh4-linux-gnu-objcopy";

using Image = std::vector<uint8_t>;

// Gives each test two routes from a file to a full image: Oracle through srec_cat and Ours through
// LoadProgramFile. Both return the same type, indexed by flash address, so a plain comparison
// covers every byte, including those that must stay 0xFF. An empty result means refused, with the
// reason in last_.
class FormatOracle : public ::testing::Test {
protected:
    std::string Put(const std::string& name, const std::string& bytes) {
        const std::string path = folder_ + name;
        // The stream is a temporary that is destroyed at the end of this statement, so the file is
        // flushed and closed before a tool or loader opens the path.
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }

    bool Run(const std::vector<std::string>& argv) {
        test::ChildProcess tool(argv, folder_ + "tool.out", folder_ + "tool.err");
        const bool ran = tool.Wait(20s) == 0;
        // Only a failure writes last_; a success leaves the older text there. Read it right after
        // the call that failed, or copy it before the next one.
        if (!ran) last_ = test::ReadWholeFile(folder_ + "tool.err");
        return ran;
    }

    // srec_cat's image of `input` read as `format` (and its options).
    std::optional<Image> Oracle(const std::vector<std::string>& input) {
        const std::string out = folder_ + "oracle.bin";
        // The output name is the same for every call, so an earlier result is removed first and
        // cannot be taken for this one.
        fs::remove(out);
        // Overlapping bytes take the last value, as ours do.
        std::vector<std::string> argv{test::kSrecCat, "-contradictory-bytes=warning"};
        argv.insert(argv.end(), input.begin(), input.end());
        // These filters act on the input named before them, so they must follow it. Cropping drops
        // what lies at 0x80000 and above, then filling puts 0xFF in the holes, which makes the
        // output exactly 0x80000 bytes with the byte for address n at index n.
        for (const char* arg : {"-crop", "0", "0x80000", "-fill", "0xFF", "0", "0x80000", "-o"}) argv.push_back(arg);
        argv.push_back(out);
        argv.push_back("-binary");
        if (!Run(argv)) return std::nullopt;
        const std::string bytes = test::ReadWholeFile(out);
        return Image(bytes.begin(), bytes.end());
    }

    // Without an address the file has to carry its own; a raw binary needs one. Every call loads
    // into a fresh, reset image, so nothing from an earlier file can show through.
    std::optional<Image> Ours(const std::string& path, std::optional<uint32_t> address = std::nullopt) {
        auto image = std::make_unique<FlashImage>();
        image->Reset();
        const LoadReport report = LoadProgramFile(path, *image, address);
        if (report.outcome != LoadOutcome::Loaded) {
            last_ = report.reason;
            return std::nullopt;
        }
        return Image(image->bytes.begin(), image->bytes.end());
    }

    // Assembles big- or little-endian SH and links it with `script`.
    std::string Link(const std::string& name, const std::string& source, const std::string& script, bool big,
                     const std::vector<std::string>& options = {}) {
        // The name is the stem of the source, script, object and executable, so each fixture in a
        // test needs its own name if an earlier executable is still to be read.
        const std::string base = folder_ + name;
        Put(name + ".s", source);
        Put(name + ".ld", script);
        // A failure here or in the linker is recorded but does not stop the function: the path is
        // returned anyway, and the caller then fails on loading it.
        EXPECT_TRUE(Run({kAs, big ? "-big" : "-little", "-o", base + ".o", base + ".s"})) << last_;
        std::vector<std::string> ld{kLd, big ? "-EB" : "-EL", "-T", base + ".ld", "-o", base + ".elf", base + ".o"};
        ld.insert(ld.end(), options.begin(), options.end());
        EXPECT_TRUE(Run(ld)) << last_;
        return base + ".elf";
    }

    std::string folder_ = test::MakeTempFolder("zantor-formats");
    std::string last_;  // why the last tool or load failed
};

TEST_F(FormatOracle, IntelHexLoadsAsSrecCatReadsIt) {
    ASSERT_TRUE(fs::exists(test::kSrecCat)) << "srec_cat is missing: scripts/install-deps installs srecord";
    std::vector<uint8_t> block(200);
    // As 13 is odd, the 200 values are all different, so a byte that lands at the wrong address
    // within the block changes the image.
    for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<uint8_t>(i * 13 + 5);
    const std::string end = IntelHexEnd() + "\r\n";
    const std::string a = IntelHexLine(0x00, 0x0100, block) + "\r\n";
    // Record a fills 0x0100 to 0x01C7, so these four bytes fall inside it: 0x0180 must change from
    // 0x85 to 1.
    const std::string b = IntelHexLine(0x00, 0x0180, {1, 2, 3, 4}) + "\r\n";  // overlaps a
    std::string badSum = a;
    // The text ends in CR LF, so the third character from the end is the last checksum digit.
    // Swapping in 1 for 0, and 0 for anything else, always changes it.
    badSum[badSum.size() - 3] = badSum[badSum.size() - 3] == '0' ? '1' : '0';
    // Same asks for equal images, or for a refusal by both. OnlyOursRefuses marks files that
    // srec_cat accepts while our reader is deliberately stricter.
    enum class Expect { Same, OnlyOursRefuses };
    const struct {
        const char* what;
        std::string text;
        Expect expect = Expect::Same;
    } cases[] = {
        {"data and end", a + end},
        {"overlapping records, the last wins", a + b + end},
        {"segment base 0x1234:0", IntelHexLine(0x02, 0, {0x12, 0x34}) + "\n" + a + end},
        {"linear base 0x70000, running past 0x7FFFF", IntelHexLine(0x04, 0, {0, 7}) + "\n" +
                                                          IntelHexLine(0x00, 0xFFC0, block) + "\n" + end},
        {"linear base outside the image beside data inside", a + IntelHexLine(0x04, 0, {0, 9}) + "\n" + b + end},
        {"start addresses", IntelHexLine(0x05, 0, {0, 0, 1, 0}) + "\n" + a + IntelHexLine(0x03, 0, {0, 0, 0, 8}) + "\n" + end},
        {"a bad checksum", badSum + end},
        {"an unknown record type", a + IntelHexLine(0x06, 0, {1}) + "\n" + end},
        {"no end record: may be cut short", a, Expect::OnlyOursRefuses},
        {"data after the end record", a + end + b, Expect::OnlyOursRefuses},
    };
    for (const auto& c : cases) {
        const std::string path = Put("case.hex", c.text);
        const auto ours = Ours(path);
        // Oracle may overwrite last_, so our reason is saved before it runs.
        const std::string why = last_;
        const auto oracle = Oracle({path, "-Intel"});
        if (c.expect == Expect::OnlyOursRefuses) {
            EXPECT_FALSE(ours) << c.what;
            EXPECT_TRUE(oracle) << c.what << ": " << last_;
            continue;
        }
        EXPECT_EQ(ours.has_value(), oracle.has_value()) << c.what << "\n  ours: " << why << "\n  srec_cat: " << last_;
        if (ours && oracle) {
            EXPECT_TRUE(*ours == *oracle) << c.what << ": the images differ";
        }
    }
}

TEST_F(FormatOracle, RawBinaryLoadsWhereSrecCatPutsIt) {
    // The fixed seed gives the same bytes on every run, so a failure can be repeated.
    std::mt19937 random(7);
    std::string bytes(3000, '\0');
    for (char& byte : bytes) byte = static_cast<char>(random());
    bytes[0] = 0x00;  // a vector table's first byte, as toolchains leave it
    const std::string path = Put("image.bin", bytes);
    // The highest address still leaves room for the whole file: 0x7F000 + 3000 is 0x7FBB8, below
    // 0x80000, so nothing is clipped here.
    for (const uint32_t address : {0x0u, 0x1234u, 0x7F000u}) {
        char offset[16];
        std::snprintf(offset, sizeof offset, "0x%X", address);
        // Address 0 counts as an address given, unlike an empty optional, so the first pass is a
        // valid raw load.
        const auto ours = Ours(path, address);
        const auto oracle = Oracle({path, "-binary", "-offset", offset});
        ASSERT_TRUE(ours) << offset << ": " << last_;
        ASSERT_TRUE(oracle) << offset << ": " << last_;
        EXPECT_TRUE(*ours == *oracle) << offset << ": the images differ";
    }
}

// Code in flash, initialised data run in RAM but loaded into flash after the
// code (AT>), .bss not in the file: the flash must hold the data's load copy.
constexpr const char* kFirmware = R"(
    .section .vectors,"a"
    .long   _start
    .long   0xFFFFBFF0
    .text
    .global _start
_start:
    mov.l   1f, r1
    mov.l   @r1, r0
    bra     _start
    nop
    .align 2
1:  .long   counter
    .data
counter:
    .long   0x12345678, 0xCAFEBABE
    .ascii  "initialised data, copied from flash"
    .bss
scratch:
    .space  64
)";

// The .data section runs at the start of ram, 0xFFFF8000, but AT> gives it a load address in flash
// behind .text. A loader that followed run addresses would find it far outside the 512 KiB image.
constexpr const char* kFirmwareScript = R"(
ENTRY(_start)
MEMORY {
  flash (rx) : ORIGIN = 0x00000000, LENGTH = 512K
  ram (rwx)  : ORIGIN = 0xFFFF8000, LENGTH = 16K
}
SECTIONS {
  .vectors : { *(.vectors) } > flash
  .text : { *(.text) } > flash
  .data : { *(.data) } > ram AT> flash
  .bss : { *(.bss) } > ram
}
)";

// Two regions far apart, the second ending at the image's last byte.
constexpr const char* kTwoRegions = R"(
    .text
    .global _start
_start:
    bra     _start
    nop
    .section .table,"a"
    .fill   256, 1, 0xA5
)";

// The table's 256 bytes fill 0x7FF00 to 0x7FFFF exactly. The long gap between the regions must
// come out as 0xFF in both images.
constexpr const char* kTwoRegionsScript = R"(
ENTRY(_start)
SECTIONS {
  .text 0x1000 : { *(.text) }
  .table 0x7FF00 : { *(.table) }
}
)";

TEST_F(FormatOracle, ElfFromARealLinkerLoadsAsObjcopyReadsIt) {
    for (const char* tool : {kAs, kLd, kObjcopy})
        ASSERT_TRUE(fs::exists(tool)) << tool << " is missing: scripts/install-deps installs binutils-sh4-linux-gnu";
    // The links run while this array is initialised, so both executables exist before the loop
    // starts. The first entry is used again by index at the end of the test, so its place matters.
    const struct {
        const char* what;
        std::string elf;
    } fixtures[] = {
        {"big-endian, data loaded after the code and run in RAM", Link("firmware", kFirmware, kFirmwareScript, true)},
        {"little-endian, two regions", Link("regions", kTwoRegions, kTwoRegionsScript, false, {"-n"})},
    };
    for (const auto& fixture : fixtures) {
        const std::string srec = folder_ + "oracle.srec", hex = folder_ + "oracle.hex";
        ASSERT_TRUE(Run({kObjcopy, "-O", "srec", fixture.elf, srec})) << last_;
        ASSERT_TRUE(Run({kObjcopy, "-O", "ihex", fixture.elf, hex})) << last_;
        // The reference takes two steps: objcopy turns the ELF file into S-records at their load
        // addresses, and srec_cat turns those into an image. None of our readers is involved.
        const auto oracle = Oracle({srec, "-Motorola"});
        ASSERT_TRUE(oracle) << fixture.what << ": " << last_;
        const auto ours = Ours(fixture.elf);
        ASSERT_TRUE(ours) << fixture.what << ": " << last_;
        EXPECT_TRUE(*ours == *oracle) << fixture.what << ": the ELF loads other bytes than objcopy's S-records";
        // The Intel HEX copy holds the same bytes, so the same oracle image also checks our HEX
        // reader on records written by a real tool.
        const auto ihex = Ours(hex);
        ASSERT_TRUE(ihex) << fixture.what << ": objcopy's Intel HEX: " << last_;
        EXPECT_TRUE(*ihex == *oracle) << fixture.what << ": objcopy's Intel HEX loads other bytes";

        // The same file for an H8/300: the loader does not care which.
        std::string bytes = test::ReadWholeFile(fixture.elf);
        // Byte 5 of an ELF file tells its byte order, 2 being big-endian. The two-byte machine
        // field at 18 must follow it: 46 is stored as 0, 46 or as 46, 0.
        const bool big = bytes[5] == 2;
        bytes[18] = big ? 0 : 46;
        bytes[19] = big ? 46 : 0;
        const auto h8 = Ours(Put("h8.elf", bytes));
        ASSERT_TRUE(h8) << fixture.what << ": as H8/300: " << last_;
        EXPECT_TRUE(*h8 == *oracle) << fixture.what << ": as H8/300 the image differs";
    }
    // Without -n this linker maps the file's headers into the first segment,
    // at 0x0: they must never reach the vector table.
    const auto mapped = Ours(Link("mapped", kTwoRegions, kTwoRegionsScript, false));
    // Source, script and byte order match the little-endian fixture above; only the missing -n
    // makes this file one to refuse.
    EXPECT_FALSE(mapped);
    EXPECT_NE(last_.find("holds the ELF file's own header"), std::string::npos) << last_;

    // The data's load copy sits in flash, right after the code.
    const auto firmware = Ours(fixtures[0].elf);
    ASSERT_TRUE(firmware);
    // Searching only the first 256 bytes ties the match to the area just after the code. The
    // escape \xBE ends at the "i" because that is no hex digit; text starting with a to f would be
    // swallowed by it.
    const std::string flash(firmware->begin(), firmware->begin() + 0x100);
    EXPECT_NE(flash.find("\x12\x34\x56\x78\xCA\xFE\xBA\xBEinitialised data"), std::string::npos);
}

// The format comes from the content, never the name; a raw binary only with
// its address, which the formats that carry addresses refuse.
TEST_F(FormatOracle, FormatToldFromTheContent) {
    // In the first record the count 06 covers two address bytes, three data bytes and the
    // checksum. The bytes 06, 01, 00, 01, 02 and 03 add up to 0x0D, whose complement is F2.
    const std::string srec = "S1060100010203F2\nS9030000FC\n";
    const std::string hex = IntelHexLine(0x00, 0x0100, {1, 2, 3}) + "\n" + IntelHexEnd() + "\n";
    const std::string elf = test::ReadWholeFile(Link("detect", kTwoRegions, kTwoRegionsScript, true, {"-n"}));
    // A case with a format must load, and its reason is not looked at. The binaries with zero
    // bytes pass their length explicitly, since a plain literal would end at the first zero. The
    // last case puts 16 bytes at 0x7FFF8, so 8 fit, 8 fall past the end, and it still counts as
    // loaded.
    const struct {
        const char* what;
        std::string bytes;
        std::optional<uint32_t> address;
        std::optional<ImageFormat> format;  // empty: refused
        const char* reason;
    } cases[] = {
        {"S-records named .hex", srec, {}, ImageFormat::SRecord, ""},
        {"S-records after blank lines", "\r\n\n" + srec, {}, std::nullopt, "line does not begin with \"S\""},
        {"Intel HEX named .mot", hex, {}, ImageFormat::IntelHex, ""},
        {"ELF named .bin", elf, {}, ImageFormat::Elf, ""},
        {"a binary with its address", std::string("\x00\x00\x10\x00", 4), 0x400, ImageFormat::Binary, ""},
        {"a binary without an address", std::string("\x00\x00\x10\x00", 4), {}, std::nullopt,
         "a raw binary image needs the address"},
        {"Intel HEX with an address", hex, 0x400, std::nullopt, "the file is Intel HEX, which holds its own addresses"},
        {"ELF with an address", elf, 0, std::nullopt, "the file is ELF, which holds"},
        {"an empty binary", "", 0x400, std::nullopt, "an empty file"},
        {"a binary past the image", std::string(16, 'x'), 0x7FFF8, ImageFormat::Binary, ""},
    };
    for (const auto& c : cases) {
        auto image = std::make_unique<FlashImage>();
        image->Reset();
        // Every case is stored as case.x, so the extension gives the loader nothing to go by.
        const LoadReport report = LoadProgramFile(Put("case.x", c.bytes), *image, c.address);
        if (c.format) {
            EXPECT_EQ(report.outcome, LoadOutcome::Loaded) << c.what << ": " << report.reason;
            EXPECT_EQ(report.format, *c.format) << c.what;
        } else {
            EXPECT_EQ(report.outcome, LoadOutcome::FormatError) << c.what;
            EXPECT_NE(report.reason.find(c.reason), std::string::npos) << c.what << ": " << report.reason;
            EXPECT_EQ(image->MarkedPages(), 0u) << c.what;
        }
    }
}

}  // namespace
}  // namespace zantor
