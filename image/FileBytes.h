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

// Loaded, or OpenError / ReadError / FormatError (too large) with `why`.
LoadOutcome ReadFileBytes(const std::string& path, std::vector<uint8_t>& bytes, std::string& why);
// The same from where an open stream stands; the caller keeps and closes it.
LoadOutcome ReadStreamBytes(std::FILE* file, std::vector<uint8_t>& bytes, std::string& why);

}  // namespace zantor
