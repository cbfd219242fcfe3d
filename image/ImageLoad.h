// What loading a program file gives, whatever its format: the image, the
// address ranges it filled, and the reason a file was refused. The rules on
// where bytes may go are the same for every format and live here.
#pragma once

#include "FlashImage.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace zantor {

enum class ImageFormat { SRecord, IntelHex, Elf, Binary };

// "Motorola S-record", "Intel HEX", "ELF", "raw binary".
const char* FormatName(ImageFormat format);

enum class LoadOutcome { Loaded, FormatError, OpenError, ReadError };

struct LoadedRange {
    uint32_t address = 0;
    uint32_t length = 0;
};

struct LoadReport {
    ImageFormat format = ImageFormat::SRecord;
    LoadOutcome outcome = LoadOutcome::Loaded;
    std::size_t line = 0;  // 1-based line of a text file's format error; 0: the file as a whole
    std::string reason;    // what was wrong, for the user (a binary file's offset is in it)
    std::size_t records = 0;       // data records (or segments) loaded
    std::size_t outside = 0;       // data records (or segments) wholly outside the image
    std::size_t clippedBytes = 0;  // data bytes past the image's end
    std::size_t overlapBytes = 0;  // image bytes that more than one record wrote
    std::size_t firstOverlapLine = 0;
    uint32_t firstOverlapAddress = 0;
    bool endRecord = true;     // a text format's end record was read
    uint32_t lowAddress = 0;   // of the loaded data, when records > 0
    uint32_t highAddress = 0;  // one past the last loaded byte
    uint32_t reach = FlashImage::kSize;  // the image's, which the notes name
    std::vector<LoadedRange> ranges;  // runs of loaded bytes, lowest first

    uint32_t LoadedBytes() const;
};

// An image's reach for the user: "512 KiB", "16 MiB".
std::string ReachText(uint32_t reach);

// What became of one run of bytes put into the image.
struct Placed {
    bool inside = false;   // false: it starts at or beyond the image's end, nothing written
    uint32_t length = 0;   // bytes copied
    uint32_t clipped = 0;  // bytes past the image's end, dropped
};

// Copies what fits below the image's reach of [address, address + length),
// growing the image, and marks every page it touches; a run without bytes
// still marks the page of its address.
Placed PlaceBytes(FlashImage& image, uint64_t address, const uint8_t* data, uint64_t length);

// Keeps the tally of a load: overlaps, the loaded range and ranges. One per
// load; the image must be in its start state (all 0xFF, no page marked,
// 512 KiB), its reach set.
class ImageTally {
public:
    ImageTally(FlashImage& image, LoadReport& report);

    // PlaceBytes and the count of it; `where` is the line (or segment) for
    // the note on overlaps.
    void Place(uint64_t address, const uint8_t* data, uint64_t length, std::size_t where);
    // Counts a run that PlaceBytes has put already.
    void Count(uint64_t address, const Placed& placed, std::size_t where);
    // Fills the ranges; a load that put nothing inside the image is refused.
    void Finish();

private:
    FlashImage& image_;
    LoadReport& report_;
    std::vector<uint8_t> written_;  // a bit per image byte
};

// What a user should hear about a load besides its outcome: why it failed,
// or the notes on a file that loaded (skipped bytes, overlaps, no end record).
std::vector<std::string> LoadDiagnostics(const std::string& path, const LoadReport& report);

}  // namespace zantor
