// Loads a Motorola S-record file into a flash image. A data record (S1, S2,
// S3) loads whole or the file is refused before anything reaches the chip.
#pragma once

#include "FlashImage.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace zantor {

enum class LineVerdict {
    Loaded,   // data copied, its pages marked
    Skipped,  // a line of another type
    Outside,  // a valid data record that lies outside the image
    Rejected, // not a record that can be loaded: the file is refused
};

struct LineResult {
    LineVerdict verdict = LineVerdict::Skipped;
    std::string reason;  // why it was rejected
    uint32_t address = 0;
    uint32_t length = 0;  // data bytes
};

// One line as read (no line break). `truncated` tells that the line was
// longer than what was kept of it.
LineResult LoadSRecordLine(std::string_view line, bool truncated, FlashImage& image);

enum class LoadOutcome { Loaded, FormatError, OpenError, ReadError };

struct LoadReport {
    LoadOutcome outcome = LoadOutcome::Loaded;
    std::size_t line = 0;  // 1-based line of a format error
    std::string reason;    // what was wrong, for the user
    std::size_t records = 0;
    std::size_t outside = 0;
    uint32_t lowAddress = 0;   // of the loaded data, when records > 0
    uint32_t highAddress = 0;  // one past the last loaded byte
};

// The image must be in its start state (all 0xFF, no page marked).
LoadReport LoadSRecordFile(const std::string& path, FlashImage& image);

}  // namespace zantor
