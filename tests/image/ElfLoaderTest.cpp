/*
 * Builds small 32-bit ELF executables in memory and checks which bytes the loader puts into the
 * flash image, and with what reason it refuses a file. Segment descriptions go through MakeElf,
 * which writes the headers and data field by field; the fixture's Load then resets its one image
 * and loads the result into it. Good files are tried in both byte orders and for both machines.
 * Bad ones are a good file patched or cut short, or are built from unsuitable segments, and must
 * leave no page marked.
 */
#include "ElfLoader.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace zantor {
namespace {

struct Segment {
    uint32_t paddr;
    std::vector<uint8_t> bytes;
    uint32_t zeroTail = 0;  // memsz - filesz: .bss
    uint32_t type = 1;      // PT_LOAD
};

// Index i counts from the most significant byte, and `big` decides whether that byte goes first or
// last: 42 in two bytes at 18 is stored as 0, 42 when big and as 42, 0 otherwise.
void Put(std::vector<uint8_t>& file, std::size_t at, uint32_t value, int size, bool big) {
    for (int i = 0; i < size; ++i)
        file[at + (big ? i : size - 1 - i)] = static_cast<uint8_t>(value >> (8 * (size - 1 - i)));
}

// A linked executable as ld lays it out: header, program headers, then each
// segment's bytes. Run addresses differ from load addresses, as for data
// that start-up code copies from flash.
std::vector<uint8_t> MakeElf(const std::vector<Segment>& segments, bool big = true, uint16_t machine = 42) {
    const std::size_t table = 52;
    std::vector<uint8_t> file(table + 32 * segments.size(), 0);
    const uint8_t ident[] = {0x7F, 'E', 'L', 'F', 1, static_cast<uint8_t>(big ? 2 : 1), 1};
    std::copy(std::begin(ident), std::end(ident), file.begin());
    Put(file, 16, 2, 2, big);  // ET_EXEC
    Put(file, 18, machine, 2, big);
    Put(file, 20, 1, 4, big);
    Put(file, 28, table, 4, big);
    Put(file, 40, 52, 2, big);
    Put(file, 42, 32, 2, big);
    Put(file, 44, static_cast<uint32_t>(segments.size()), 2, big);
    for (std::size_t i = 0; i < segments.size(); ++i) {
        const Segment& s = segments[i];
        const std::size_t at = table + 32 * i;
        Put(file, at + 0, s.type, 4, big);
        // The file's size at this moment is the segment's offset, because its bytes are appended
        // at the end of the same pass. With one segment that is 52 + 32 = 84 (0x54); appending
        // first would record the end of the data instead.
        Put(file, at + 4, static_cast<uint32_t>(file.size()), 4, big);
        // The sum wraps at 32 bits, so load address 0x1000 gets run address 0xFFF01000. A loader
        // that placed bytes by this field would miss every address the tests look at.
        Put(file, at + 8, s.paddr + 0xFFF00000u, 4, big);
        Put(file, at + 12, s.paddr, 4, big);
        Put(file, at + 16, static_cast<uint32_t>(s.bytes.size()), 4, big);
        Put(file, at + 20, static_cast<uint32_t>(s.bytes.size()) + s.zeroTail, 4, big);
        file.insert(file.end(), s.bytes.begin(), s.bytes.end());
    }
    return file;
}

class ElfTest : public ::testing::Test {
protected:
    LoadReport Load(const std::vector<uint8_t>& file) {
        image->Reset();
        return LoadElfBytes(file.data(), file.size(), *image);
    }
    std::unique_ptr<FlashImage> image = std::make_unique<FlashImage>();
};

TEST_F(ElfTest, SegmentsGoToTheirLoadAddresses) {
    const std::vector<Segment> segments = {{0x1000, {1, 2, 3, 4}}, {0x1004, {5, 6}, 64}, {0x7FF00, {7}},
                                           {0x2000, {9, 9}, 0, 4 /* PT_NOTE: not loaded */}};
    for (const bool big : {true, false}) {
        for (const uint16_t machine : {kElfMachineSh, kElfMachineH8300}) {
            const LoadReport report = Load(MakeElf(segments, big, machine));
            ASSERT_EQ(report.outcome, LoadOutcome::Loaded) << report.reason;
            EXPECT_EQ(report.format, ImageFormat::Elf);
            const std::vector<uint8_t> at1000(image->bytes.begin() + 0x1000, image->bytes.begin() + 0x1008);
            EXPECT_EQ(at1000, (std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 0xFF, 0xFF})) << "the .bss tail is not written";
            EXPECT_EQ(image->bytes[0x7FF00], 7);
            EXPECT_EQ(image->bytes[0x2000], 0xFF);
            // Three segments are loaded but only two pages are touched: 0x1000 to 0x1005 share
            // one, and 0x7FF00 lies in the other.
            EXPECT_EQ(image->MarkedPages(), 2u);
            EXPECT_EQ(report.records, 3u);
            // The segment at 0x1004 starts where the first one ends, so both are reported as one
            // range of 4 + 2 = 6 bytes.
            ASSERT_EQ(report.ranges.size(), 2u);
            EXPECT_EQ(report.ranges[0].address, 0x1000u);
            EXPECT_EQ(report.ranges[0].length, 6u);
        }
    }
}

TEST_F(ElfTest, RefusedWithTheReason) {
    const std::vector<uint8_t> good = MakeElf({{0x1000, {1, 2, 3, 4}}});
    // Patches a copy, so `good` stays intact for the next case. The bytes are given in the file's
    // big-endian order, and the patch has to fit inside its 88 bytes.
    auto changed = [&good](std::size_t at, std::vector<uint8_t> bytes) {
        std::vector<uint8_t> file = good;
        std::copy(bytes.begin(), bytes.end(), file.begin() + static_cast<std::ptrdiff_t>(at));
        return file;
    };
    std::vector<uint8_t> cut = good;
    cut.resize(40);
    std::vector<uint8_t> shortData = good;
    // The segment still claims 4 bytes from offset 84, which end at 88, while the file now ends at
    // 87.
    shortData.resize(shortData.size() - 1);
    const struct {
        const char* what;
        std::vector<uint8_t> file;
        const char* reason;
    } cases[] = {
        {"a truncated header", cut, "truncated ELF header: 40 bytes of 52"},
        {"a 64-bit file", changed(4, {2}), "64-bit"},
        {"another machine, named", changed(18, {0, 3}), "ELF machine 3 is neither SH (42) nor H8/300 (46)"},
        {"an object file", changed(16, {0, 1}), "ELF type 1 is not a linked executable"},
        {"no program headers", changed(44, {0, 0}), "no program headers"},
        {"the table past the end", changed(28, {0, 0, 1, 0}), "program header table at offset 0x100 runs past"},
        {"a segment past the end", shortData, "segment 0 (program header at offset 0x34) has 4 bytes at offset 0x54"},
        {"a segment that holds the ELF header", changed(0x34 + 4, {0, 0, 0, 0}),
         "segment 0 (program header at offset 0x34) holds the ELF file's own header"},
        {"overlapping segments", MakeElf({{0x1000, {1, 2, 3, 4}}, {0x1003, {5}}}), "segments 0 and 1 overlap at load address 0x1003"},
        {"only .bss", MakeElf({{0x1000, {}, 64}}), "no PT_LOAD segment with file bytes"},
        {"no segment inside the image", MakeElf({{0xFFFF8000, {1, 2}}}), "no data inside the 512 KiB image"},
    };
    for (const auto& c : cases) {
        const LoadReport report = Load(c.file);
        EXPECT_EQ(report.outcome, LoadOutcome::FormatError) << c.what;
        EXPECT_NE(report.reason.find(c.reason), std::string::npos) << c.what << ": " << report.reason;
        EXPECT_EQ(image->MarkedPages(), 0u) << c.what;
    }
}

}  // namespace
}  // namespace zantor
