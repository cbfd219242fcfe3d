// Loads a linked 32-bit ELF executable for SH or H8/300 into a flash image:
// each PT_LOAD segment's file bytes go to its physical (load) address, where
// start-up code copies initialised data from; the zero-filled tail is not
// written and section headers are not needed.
#pragma once

#include "ImageLoad.h"

#include <cstddef>
#include <cstdint>

namespace zantor {

constexpr uint16_t kElfMachineSh = 42;
constexpr uint16_t kElfMachineH8300 = 46;

// The file's bytes; the image must be in its start state (all 0xFF, no page marked).
LoadReport LoadElfBytes(const uint8_t* data, std::size_t size, FlashImage& image);

}  // namespace zantor
