// A byte as the diagnostics write it: "0x2A".
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace zantor {

inline std::string HexByte(uint8_t byte) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%02X", byte);
    return text;
}

}  // namespace zantor
