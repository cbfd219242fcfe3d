// Verify after write on the H8/3069F: the chip's own sum of its user MAT, or
// every written page read back, against the image as it was written.
#pragma once

#include "FlashImage.h"
#include "JobReporter.h"
#include "SerialPort.h"
#include "StatusText.h"
#include "VerifyMode.h"

#include <cstdint>

namespace zantor {

// Pages read back with one memory read at most: few enough to keep the
// answer small, enough that the frames' overhead is lost in the data.
inline constexpr uint32_t kReadBackRunPages = 32;

// The 32-bit sum of the 512 KiB user MAT as written: the marked pages'
// bytes, 0xFF everywhere else.
uint32_t WrittenImageSum(const FlashImage& image);

// Fails with "Verify error!" and the reason in a diagnostic.
StageResult VerifyInquiryFlash(SerialPort& port, const FlashImage& image, VerifyMode mode, JobReporter& reporter);

}  // namespace zantor
