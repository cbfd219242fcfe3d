#include "ElfLoader.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

namespace zantor {

namespace {

// The 32-bit ELF header and program header, as offsets into the file.
constexpr std::size_t kIdentClass = 4;  // 1: 32-bit, 2: 64-bit
constexpr std::size_t kIdentData = 5;   // 1: little-endian, 2: big-endian
constexpr std::size_t kHeaderSize = 52;
constexpr std::size_t kType = 16, kMachine = 18, kPhOff = 28, kPhEntSize = 42, kPhNum = 44;
constexpr std::size_t kProgramHeaderSize = 32;
constexpr std::size_t kPType = 0, kPOffset = 4, kPPaddr = 12, kPFilesz = 16;
constexpr uint16_t kExecutable = 2;  // ET_EXEC
constexpr uint32_t kLoad = 1;        // PT_LOAD
constexpr uint16_t kManySegments = 0xFFFF;  // PN_XNUM: the count is elsewhere

std::string Hex(uint64_t value) {
    char text[24];
    std::snprintf(text, sizeof text, "0x%llX", static_cast<unsigned long long>(value));
    return text;
}

class Reader {
public:
    Reader(const uint8_t* data, bool bigEndian) : data_(data), big_(bigEndian) {}
    uint16_t Half(std::size_t at) const {
        return static_cast<uint16_t>(big_ ? data_[at] << 8 | data_[at + 1] : data_[at + 1] << 8 | data_[at]);
    }
    uint32_t Word(std::size_t at) const {
        return big_ ? uint32_t{Half(at)} << 16 | Half(at + 2) : uint32_t{Half(at + 2)} << 16 | Half(at);
    }

private:
    const uint8_t* data_;
    bool big_;
};

struct Segment {
    std::size_t index = 0;
    uint32_t offset = 0;
    uint64_t address = 0;
    uint32_t size = 0;
};

// Empty when the header is one this loader takes, else why not.
std::string CheckHeader(const uint8_t* data, std::size_t size) {
    if (size < 16 || std::memcmp(data, "\x7F" "ELF", 4) != 0) return "no ELF header";
    if (data[kIdentClass] == 2) return "a 64-bit ELF file: these chips take 32-bit ones";
    if (data[kIdentClass] != 1) return "ELF class " + std::to_string(data[kIdentClass]) + " at offset 0x4 is unknown";
    if (data[kIdentData] != 1 && data[kIdentData] != 2)
        return "ELF byte order " + std::to_string(data[kIdentData]) + " at offset 0x5 is unknown";
    if (size < kHeaderSize)
        return "truncated ELF header: " + std::to_string(size) + " bytes of " + std::to_string(kHeaderSize);
    const Reader read(data, data[kIdentData] == 2);
    const uint16_t machine = read.Half(kMachine);
    if (machine != kElfMachineSh && machine != kElfMachineH8300)
        return "ELF machine " + std::to_string(machine) + " is neither SH (42) nor H8/300 (46)";
    if (read.Half(kType) != kExecutable)
        return "ELF type " + std::to_string(read.Half(kType)) +
               " is not a linked executable (2): link the object files first";
    return {};
}

}  // namespace

LoadReport LoadElfBytes(const uint8_t* data, std::size_t size, FlashImage& image) {
    LoadReport report;
    report.format = ImageFormat::Elf;
    auto refuse = [&report](std::string reason) {
        report.outcome = LoadOutcome::FormatError;
        report.reason = std::move(reason);
        return report;
    };
    if (std::string why = CheckHeader(data, size); !why.empty()) return refuse(why);
    const Reader read(data, data[kIdentData] == 2);
    const uint32_t table = read.Word(kPhOff);
    const uint16_t entrySize = read.Half(kPhEntSize);
    const uint16_t count = read.Half(kPhNum);
    if (count == 0) return refuse("no program headers: the file has no loadable bytes");
    if (count == kManySegments) return refuse("more program headers than this loader reads (65535)");
    if (entrySize < kProgramHeaderSize)
        return refuse("program header size " + std::to_string(entrySize) + " at offset 0x2A is below 32");
    if (uint64_t{table} + uint64_t{entrySize} * count > size)
        return refuse("the program header table at offset " + Hex(table) + " runs past the end of the file (" +
                      std::to_string(size) + " bytes)");

    std::vector<Segment> segments;
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t at = table + i * entrySize;
        if (read.Word(at + kPType) != kLoad || read.Word(at + kPFilesz) == 0) continue;
        const Segment segment{i, read.Word(at + kPOffset), read.Word(at + kPPaddr), read.Word(at + kPFilesz)};
        if (uint64_t{segment.offset} + segment.size > size)
            return refuse("segment " + std::to_string(i) + " (program header at offset " + Hex(at) + ") has " +
                          std::to_string(segment.size) + " bytes at offset " + Hex(segment.offset) +
                          ", past the end of the file (" + std::to_string(size) + " bytes)");
        // A linker that maps the file's own headers into memory (as it does
        // for an operating system's loader) would have them written at the
        // start of the segment, where the vector table belongs.
        if (segment.offset < kHeaderSize)
            return refuse("segment " + std::to_string(i) + " (program header at offset " + Hex(at) +
                          ") holds the ELF file's own header (from offset " + Hex(segment.offset) +
                          "), which would be written into flash at " + Hex(segment.address) +
                          ": link with -n (--nmagic), or place the segments with PHDRS");
        segments.push_back(segment);
    }
    if (segments.empty()) return refuse("no PT_LOAD segment with file bytes: nothing to write");
    std::vector<Segment> byAddress = segments;
    std::sort(byAddress.begin(), byAddress.end(),
              [](const Segment& a, const Segment& b) { return a.address < b.address; });
    for (std::size_t i = 1; i < byAddress.size(); ++i) {
        const Segment& low = byAddress[i - 1];
        const Segment& high = byAddress[i];
        if (low.address + low.size > high.address)
            return refuse("segments " + std::to_string(low.index) + " and " + std::to_string(high.index) +
                          " overlap at load address " + Hex(high.address));
    }
    ImageTally tally(image, report);
    for (const Segment& segment : segments)
        tally.Place(segment.address, data + segment.offset, segment.size, segment.index);
    tally.Finish();
    return report;
}

}  // namespace zantor
