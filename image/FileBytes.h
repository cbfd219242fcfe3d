// A program file read whole, for the formats that are not read line by line.
#pragma once

#include "ImageLoad.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace zantor {

// Far above any program for these chips with its debugging sections.
constexpr std::size_t kLargestProgramFile = 64u << 20;

// The rest of an open stream, which the caller keeps and closes. Loaded, or
// ReadError / FormatError (too large) with `why`.
LoadOutcome ReadStreamBytes(std::FILE* file, std::vector<uint8_t>& bytes, std::string& why);

}  // namespace zantor
