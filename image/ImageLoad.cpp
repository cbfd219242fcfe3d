#include "ImageLoad.h"

#include <algorithm>
#include <cstdio>

namespace zantor {

namespace {

std::string Hex5(uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%05X", value);
    return text;
}

const char* Unit(ImageFormat format) { return format == ImageFormat::Elf ? "segment" : "record"; }

}  // namespace

const char* FormatName(ImageFormat format) {
    switch (format) {
    case ImageFormat::SRecord: return "Motorola S-record";
    case ImageFormat::IntelHex: return "Intel HEX";
    case ImageFormat::Elf: return "ELF";
    case ImageFormat::Binary: return "raw binary";
    }
    return "?";
}

std::string ReachText(uint32_t reach) {
    return reach % 0x100000 == 0 ? std::to_string(reach >> 20) + " MiB" : std::to_string(reach >> 10) + " KiB";
}

uint32_t LoadReport::LoadedBytes() const {
    uint32_t bytes = 0;
    for (const LoadedRange& range : ranges) bytes += range.length;
    return bytes;
}

Placed PlaceBytes(FlashImage& image, uint64_t address, const uint8_t* data, uint64_t length) {
    Placed placed;
    if (address >= image.reach) return placed;
    placed.inside = true;
    const uint32_t start = static_cast<uint32_t>(address);
    placed.length = static_cast<uint32_t>(std::min<uint64_t>(length, image.reach - start));
    image.Grow(uint64_t{start} + std::max<uint32_t>(placed.length, 1));
    placed.clipped = static_cast<uint32_t>(length - placed.length);
    const uint32_t last = placed.length == 0 ? start : start + placed.length - 1;
    for (uint32_t page = start / FlashImage::kPageSize; page <= last / FlashImage::kPageSize; ++page)
        image.flags[page] = FlashImage::kMarked;
    std::copy_n(data, placed.length, image.bytes.begin() + start);
    return placed;
}

ImageTally::ImageTally(FlashImage& image, LoadReport& report)
    : image_(image), report_(report), written_(image.Size() / 8, 0) {
    report_.reach = image.reach;
}

void ImageTally::Place(uint64_t address, const uint8_t* data, uint64_t length, std::size_t where) {
    Count(address, PlaceBytes(image_, address, data, length), where);
}

void ImageTally::Count(uint64_t address, const Placed& placed, std::size_t where) {
    report_.clippedBytes += placed.clipped;
    if (!placed.inside) {
        ++report_.outside;
        return;
    }
    const uint32_t start = static_cast<uint32_t>(address);
    if (written_.size() < image_.Size() / 8) written_.resize(image_.Size() / 8, 0);
    std::size_t again = 0;
    for (uint32_t at = start; at < start + placed.length; ++at) {
        uint8_t& bits = written_[at / 8];
        const uint8_t bit = static_cast<uint8_t>(1u << (at % 8));
        if ((bits & bit) != 0 && again++ == 0 && report_.overlapBytes == 0) {
            report_.firstOverlapLine = where;
            report_.firstOverlapAddress = at;
        }
        bits |= bit;
    }
    report_.overlapBytes += again;
    if (report_.records == 0 || start < report_.lowAddress) report_.lowAddress = start;
    if (report_.records == 0 || start + placed.length > report_.highAddress)
        report_.highAddress = start + placed.length;
    ++report_.records;
}

void ImageTally::Finish() {
    report_.ranges.clear();
    const uint32_t size = static_cast<uint32_t>(written_.size() * 8);
    for (uint32_t at = 0; at < size;) {
        if (written_[at / 8] == 0 && at % 8 == 0) {
            at += 8;
            continue;
        }
        if ((written_[at / 8] >> (at % 8) & 1) == 0) {
            ++at;
            continue;
        }
        uint32_t end = at;
        while (end < size && (written_[end / 8] >> (end % 8) & 1) != 0) ++end;
        report_.ranges.push_back({at, end - at});
        at = end;
    }
    if (report_.outcome == LoadOutcome::Loaded && image_.MarkedPages() == 0) {
        report_.outcome = LoadOutcome::FormatError;
        report_.line = 0;
        report_.reason = "no data inside the " + ReachText(report_.reach) + " image (0x00000-" + Hex5(report_.reach - 1) + ")";
    }
}

std::vector<std::string> LoadDiagnostics(const std::string& path, const LoadReport& report) {
    if (report.outcome != LoadOutcome::Loaded) {
        const std::string where = report.line > 0 ? path + ":" + std::to_string(report.line) : path;
        return {where + ": " + report.reason};
    }
    const std::string unit = Unit(report.format);
    std::vector<std::string> notes;
    if (report.outside > 0)
        notes.push_back(std::to_string(report.outside) + " " + unit +
                        "(s) outside the " + ReachText(report.reach) + " image were skipped");
    if (report.clippedBytes > 0)
        notes.push_back(std::to_string(report.clippedBytes) + " data byte(s) beyond " + Hex5(report.reach - 1) +
                        " were skipped");
    if (report.overlapBytes > 0)
        notes.push_back(path + ":" + std::to_string(report.firstOverlapLine) + ": " +
                        std::to_string(report.overlapBytes) + " byte(s) written more than once by overlapping " +
                        unit + "s, the first at " + Hex5(report.firstOverlapAddress) + "; the last " + unit +
                        "'s bytes are kept");
    if (!report.endRecord)
        notes.push_back(path + ": no end record (S7, S8 or S9): the file may have been cut short");
    return notes;
}

}  // namespace zantor
