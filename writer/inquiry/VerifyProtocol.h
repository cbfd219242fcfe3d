// The H8/3069F's read-back commands on the wire, from the boot mode command
// list of the chip's hardware manual. The chip takes them in its
// programming/erasing wait state, where the acknowledged end frame leaves it.
// As every inquiry frame, each sums to 0 mod 256 from command to checksum.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>

namespace zantor::inquiry {

// User MAT sum check: 4B, answered 5B 04 S3 S2 S1 S0 SUM, the 32-bit sum of
// every byte of the user MAT, high byte first.
inline constexpr uint8_t kUserMatSum = 0x4B;
inline constexpr uint8_t kUserMatSumAnswer = 0x5B;
// User boot MAT sum check: 4A, answered 5A 04 ... in the same form.
inline constexpr uint8_t kUserBootMatSum = 0x4A;
inline constexpr uint8_t kUserBootMatSumAnswer = 0x5A;
inline constexpr uint8_t kSumSize = 4;
// Error bytes that an error code follows: the sum check's own, and the
// answer to a command the chip does not take where it stands.
inline constexpr uint8_t kUserMatSumError = 0xCB;
inline constexpr uint8_t kUnknownCommandError = 0x80;
// Once the first byte of an answer is in, the rest comes within this (a
// USB adapter's latency timer and a network round trip included).
inline constexpr std::chrono::milliseconds kRestOfAnswerLimit{2000};

// User MAT blank check: 4D, answered 06, or CD 52 when not erased.
inline constexpr uint8_t kUserMatBlankCheck = 0x4D;
inline constexpr uint8_t kNotBlank = 0xCD;
inline constexpr uint8_t kNotBlankCode = 0x52;

// Memory read: 52 09 AREA A3 A2 A1 A0 N3 N2 N1 N0 SUM, answered
// 52 N3 N2 N1 N0 <N bytes> SUM, or D2 and an error code.
inline constexpr uint8_t kMemoryRead = 0x52;
inline constexpr uint8_t kMemoryReadSize = 0x09;
inline constexpr uint8_t kUserMatArea = 0x01;
inline constexpr uint8_t kMemoryReadError = 0xD2;
inline constexpr uint8_t kReadChecksumError = 0x11;
inline constexpr uint8_t kReadAddressError = 0x2A;
inline constexpr uint8_t kReadSizeError = 0x2B;
inline constexpr std::size_t kMemoryReadFrameSize = 12;
inline constexpr std::size_t kMemoryReadHeaderSize = 5;  // 52 and the 4 size bytes

}  // namespace zantor::inquiry
