#include "HexText.h"

#include <cstdio>

namespace zantor::sim {

namespace {

std::string TwoDigits(uint8_t byte) {
    char text[3];
    std::snprintf(text, sizeof text, "%02X", byte);
    return text;
}

}  // namespace

std::string Hex(uint8_t byte) { return "0x" + TwoDigits(byte); }

std::string HexBytes(std::span<const uint8_t> bytes, std::size_t limit) {
    std::string text;
    const std::size_t shown = bytes.size() < limit ? bytes.size() : limit;
    for (std::size_t i = 0; i < shown; ++i) {
        if (i > 0) text += ' ';
        text += TwoDigits(bytes[i]);
    }
    if (shown < bytes.size())
        text += " ... (" + std::to_string(bytes.size() - shown) + " more)";
    return text;
}

}  // namespace zantor::sim
