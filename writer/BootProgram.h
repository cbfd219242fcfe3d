// The program a classic chip runs to take pages, read from its file before
// the port is opened: a file that cannot be read must not reach the chip.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zantor {

// Fills `program` with exactly 2048 bytes: a shorter file is padded with
// 0x00, a longer one cut, and `note` says which (else it is left empty).
// False, with the reason in `error`, when the file cannot be opened or read,
// or is empty.
bool ReadBootProgram(const std::string& path, std::vector<uint8_t>& program, std::string& error,
                     std::string& note);

}  // namespace zantor
