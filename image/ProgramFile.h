// The one place that tells a program file's format, from its content and
// never its name, and loads it with that format's reader.
#pragma once

#include "ImageLoad.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

namespace zantor {

// From the file's first bytes: the ELF mark, or the first character after
// any blanks (":" Intel HEX, "S" S-record). Empty when it is none of them;
// an empty or blank file counts as S-records, which then say it holds no data.
std::optional<ImageFormat> DetectFormat(const uint8_t* head, std::size_t size);

// A raw binary image has no addresses of its own: it loads only with
// `binaryAddress`, which a file of another format refuses.
// The image must be in its start state (all 0xFF, no page marked).
LoadReport LoadProgramFile(const std::string& path, FlashImage& image,
                           std::optional<uint32_t> binaryAddress = std::nullopt);
// The same on an open stream from its start; the caller keeps and closes it.
LoadReport LoadProgramStream(std::FILE* file, FlashImage& image, std::optional<uint32_t> binaryAddress);

}  // namespace zantor
