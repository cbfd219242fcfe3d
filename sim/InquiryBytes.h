// What every chip of the inquiry/selection boot mode sends and sums alike.
#pragma once

#include <cstddef>
#include <cstdint>
#include <numeric>
#include <span>

namespace zantor::sim {

constexpr std::size_t kInquiryBurstLength = 30;  // 0x00 bytes in one zero burst
constexpr uint8_t kInquiryAnswerToU = 0xE6;      // handshake complete

constexpr uint8_t kAck = 0x06;             // command or frame accepted
constexpr uint8_t kErrorFlag = 0x80;       // error byte = command | 0x80, then a reason
constexpr uint8_t kResponseOffset = 0x10;  // an inquiry's answer starts with command + 0x10

// Reasons, as the manuals number them.
constexpr uint8_t kChecksumError = 0x11;
constexpr uint8_t kAddressError = 0x2A;
constexpr uint8_t kSizeError = 0x2B;

inline uint8_t SumOf(std::span<const uint8_t> bytes) {
    return static_cast<uint8_t>(std::accumulate(bytes.begin(), bytes.end(), 0u));
}

inline uint32_t BigEndian(std::span<const uint8_t> bytes) {
    uint32_t value = 0;
    for (uint8_t byte : bytes) value = value << 8 | byte;
    return value;
}

}  // namespace zantor::sim
