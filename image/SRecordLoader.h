// Loads a Motorola S-record file into a flash image. Every record is checked
// whole (hex digits, byte count, checksum) and a data record (S1, S2, S3)
// loads whole or the file is refused before anything reaches the chip.
#pragma once

#include "ImageLoad.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace zantor {

enum class LineVerdict {
    Loaded,   // data copied, its pages marked (bytes past the image dropped)
    Skipped,  // a valid record of another type (S0, S5-S9)
    Outside,  // a valid data record that lies wholly outside the image
    Rejected, // not a valid record: the file is refused
};

struct LineResult {
    LineVerdict verdict = LineVerdict::Skipped;
    std::string reason;    // why it was rejected
    char type = 0;         // the type digit of a valid record
    uint32_t address = 0;
    uint32_t length = 0;   // data bytes copied into the image
    uint32_t clipped = 0;  // data bytes that lay past the end of the image
};

// One line as read (no line break). `truncated` tells that the line was
// longer than what was kept of it.
LineResult LoadSRecordLine(std::string_view line, bool truncated, FlashImage& image);

// The image must be in its start state (all 0xFF, no page marked).
LoadReport LoadSRecordFile(const std::string& path, FlashImage& image);
// The same rules on an open stream; the caller keeps and closes it.
LoadReport LoadSRecordStream(std::FILE* file, FlashImage& image);

}  // namespace zantor
