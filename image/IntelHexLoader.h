// Loads an Intel HEX file into a flash image, as strictly as S-records:
// every record's length, hex digits and checksum are checked, an end record
// is required and only blanks may follow it.
#pragma once

#include "ImageLoad.h"

#include <cstdio>
#include <string>

namespace zantor {

// The image must be in its start state (all 0xFF, no page marked).
LoadReport LoadIntelHexFile(const std::string& path, FlashImage& image);
// The same rules on an open stream; the caller keeps and closes it.
LoadReport LoadIntelHexStream(std::FILE* file, FlashImage& image);

}  // namespace zantor
