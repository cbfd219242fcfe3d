#include "ProgramFile.h"

#include "BinaryLoader.h"
#include "ElfLoader.h"
#include "FileBytes.h"
#include "IntelHexLoader.h"
#include "Platform.h"
#include "SRecordLoader.h"

#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

namespace zantor {

namespace {

constexpr std::size_t kHead = 4096;  // enough to see past leading blank lines

LoadReport Refused(ImageFormat format, LoadOutcome outcome, std::string reason) {
    LoadReport report;
    report.format = format;
    report.outcome = outcome;
    report.reason = std::move(reason);
    return report;
}

}  // namespace

std::optional<ImageFormat> DetectFormat(const uint8_t* head, std::size_t size) {
    if (size >= 4 && std::memcmp(head, "\x7F" "ELF", 4) == 0) return ImageFormat::Elf;
    for (std::size_t at = 0; at < size; ++at) {
        switch (head[at]) {
        case ' ':
        case '\t':
        case '\r':
        case '\n': continue;
        case 'S': return ImageFormat::SRecord;
        case ':': return ImageFormat::IntelHex;
        case 0x1A: return ImageFormat::SRecord;  // Ctrl-Z ends a text file
        default: return std::nullopt;
        }
    }
    return ImageFormat::SRecord;
}

LoadReport LoadProgramStream(std::FILE* file, FlashImage& image, std::optional<uint32_t> binaryAddress) {
    uint8_t head[kHead];
    const std::size_t got = std::fread(head, 1, sizeof head, file);
    if (std::ferror(file) || std::fseek(file, 0, SEEK_SET) != 0)
        return Refused(ImageFormat::SRecord, LoadOutcome::ReadError, std::string("read failed: ") + std::strerror(errno));
    const std::optional<ImageFormat> format = DetectFormat(head, got);
    if (format && binaryAddress && got > 0)
        return Refused(*format, LoadOutcome::FormatError,
                       std::string("the file is ") + FormatName(*format) +
                           ", which holds its own addresses: a start address is only for a raw binary image");
    if (!format && !binaryAddress) {
        // Named as a text format's first line would be: that is where a
        // text file goes wrong.
        LoadReport report = Refused(ImageFormat::Binary, LoadOutcome::FormatError,
                                    "not a Motorola S-record, Intel HEX or ELF file (by its first bytes); "
                                    "a raw binary image needs the address to write it at");
        report.line = 1;
        return report;
    }
    switch (binaryAddress ? ImageFormat::Binary : *format) {
    case ImageFormat::SRecord: return LoadSRecordStream(file, image);
    case ImageFormat::IntelHex: return LoadIntelHexStream(file, image);
    case ImageFormat::Elf:
    case ImageFormat::Binary: break;
    }
    std::vector<uint8_t> bytes;
    std::string why;
    const ImageFormat which = binaryAddress ? ImageFormat::Binary : ImageFormat::Elf;
    if (const LoadOutcome outcome = ReadStreamBytes(file, bytes, why); outcome != LoadOutcome::Loaded)
        return Refused(which, outcome, why);
    return which == ImageFormat::Elf ? LoadElfBytes(bytes.data(), bytes.size(), image)
                                     : LoadBinaryBytes(bytes.data(), bytes.size(), *binaryAddress, image);
}

LoadReport LoadProgramFile(const std::string& path, FlashImage& image, std::optional<uint32_t> binaryAddress) {
    std::string why;
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(OpenRegularFile(path, why), std::fclose);
    if (!file) return Refused(ImageFormat::SRecord, LoadOutcome::OpenError, why);
    return LoadProgramStream(file.get(), image, binaryAddress);
}

}  // namespace zantor
