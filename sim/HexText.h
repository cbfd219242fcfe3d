// Byte values as the messages show them: "0x3F" and "3F 07 04 80".
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace zantor::sim {

std::string Hex(uint8_t byte);
// At most `limit` bytes, then "..." with the count of the rest.
std::string HexBytes(std::span<const uint8_t> bytes, std::size_t limit = 16);

}  // namespace zantor::sim
