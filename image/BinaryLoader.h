// Loads a raw binary image (objcopy -O binary) at the address the user
// gives: the file holds bytes, not where they go.
#pragma once

#include "ImageLoad.h"

#include <cstddef>
#include <cstdint>

namespace zantor {

// The file's bytes; the image must be in its start state (all 0xFF, no page marked).
LoadReport LoadBinaryBytes(const uint8_t* data, std::size_t size, uint32_t address, FlashImage& image);

}  // namespace zantor
