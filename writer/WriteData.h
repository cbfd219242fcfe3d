// What a job sends to the chip, read and checked before any port is opened:
// the flash image and, for a classic device, its boot program. A front end
// that writes one file into several boards loads it once and shares it.
#pragma once

#include "FlashImage.h"
#include "ImageLoad.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace zantor {

struct WriteData {
    FlashImage image;                  // 512 KiB: keep it on the heap
    std::vector<uint8_t> bootProgram;  // empty for a family that needs none
    // What the file holds beyond the image: dropped with a note, or refused
    // by a family that knows the chip's flash is all the file may fill.
    std::size_t bytesPastImage = 0;
    std::size_t recordsPastImage = 0;
    ImageFormat format = ImageFormat::SRecord;  // of the program file, for records
    uint32_t fileBytes = 0;                     // image bytes the file filled
};

}  // namespace zantor
