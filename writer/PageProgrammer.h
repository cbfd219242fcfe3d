// Sends every marked page of the image, in ascending order, with the framing
// of the device's family. The first failure stops it.
#pragma once

#include "DeviceTable.h"
#include "FlashImage.h"
#include "JobReporter.h"
#include "StatusText.h"
#include "TComport.h"

#include <array>
#include <cstdint>

namespace zantor {

StageResult ProgramPages(TComport& port, const FlashImage& image, Family family, JobReporter& reporter);

// The 134-byte programming frame for half `half` (0 or 1) of page `page`.
std::array<uint8_t, 134> ProgrammingFrame(const FlashImage& image, uint32_t page, uint32_t half);

}  // namespace zantor
