// One Intel HEX record line with its checksum right, for tests and fuzz
// targets that make their own files.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace zantor::test {

// No line break.
inline std::string IntelHexLine(uint8_t type, uint16_t offset, const std::vector<uint8_t>& data) {
    std::vector<uint8_t> bytes{static_cast<uint8_t>(data.size()), static_cast<uint8_t>(offset >> 8),
                               static_cast<uint8_t>(offset), type};
    bytes.insert(bytes.end(), data.begin(), data.end());
    unsigned sum = 0;
    for (uint8_t b : bytes) sum += b;
    bytes.push_back(static_cast<uint8_t>(-sum));
    std::string line = ":";
    char hex[3];
    for (uint8_t b : bytes) {
        std::snprintf(hex, sizeof hex, "%02X", b);
        line += hex;
    }
    return line;
}

inline std::string IntelHexEnd() { return ":00000001FF"; }

}  // namespace zantor::test
