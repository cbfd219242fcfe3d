// One S-record line with its checksum right, for tests and fuzz targets that
// make their own files.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace zantor::test {

// The outside oracle the loader tests hold ours against (srecord).
inline constexpr const char* kSrecCat = "/usr/bin/srec_cat";

// Type digit 0-9, no line break.
inline std::string SRecordLine(char type, uint32_t address, const std::vector<uint8_t>& data) {
    const int addressBytes = (type == '2' || type == '6' || type == '8') ? 3 : (type == '3' || type == '7') ? 4 : 2;
    std::vector<uint8_t> bytes{static_cast<uint8_t>(addressBytes + data.size() + 1)};
    for (int i = addressBytes - 1; i >= 0; --i) bytes.push_back(static_cast<uint8_t>(address >> (8 * i)));
    bytes.insert(bytes.end(), data.begin(), data.end());
    unsigned sum = 0;
    for (uint8_t b : bytes) sum += b;
    bytes.push_back(static_cast<uint8_t>(~sum));
    std::string line = std::string("S") + type;
    char hex[3];
    for (uint8_t b : bytes) {
        std::snprintf(hex, sizeof hex, "%02X", b);
        line += hex;
    }
    return line;
}

}  // namespace zantor::test
