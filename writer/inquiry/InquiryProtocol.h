// The H8/3069F inquiry/selection boot mode on the wire. Frames with data are
// command, size, data, checksum; every byte of a frame sums to 0 mod 256.
#pragma once

#include <cstdint>

namespace zantor::inquiry {

// Bit-rate handshake
inline constexpr uint32_t kBurstLength = 30;    // 0x00 bytes per zero burst
inline constexpr uint8_t kRateConfirmed = 0xE6; // chip's answer to 0x55

// Answers
inline constexpr uint8_t kAck = 0x06;
inline constexpr uint8_t kNak = 0x15;        // a single-byte command or a frame refused
inline constexpr uint8_t kErrorFlag = 0x80;  // error byte = command | 0x80, then an error code
inline constexpr uint8_t kInquiryAnswerOffset = 0x10;  // response byte = command + 0x10

// Commands
inline constexpr uint8_t kQueryDevice = 0x20;      // answer 0x30: device list
inline constexpr uint8_t kSelectDevice = 0x10;     // 4-byte device code
inline constexpr uint8_t kQueryClockMode = 0x21;   // answer 0x31: modes, unused
inline constexpr uint8_t kSelectClockMode = 0x11;  // always mode 0
inline constexpr uint8_t kSetBitRate = 0x3F;       // rate/100, clock*100, ratios
inline constexpr uint8_t kConfirmBitRate = 0x06;   // sent at the new rate
inline constexpr uint8_t kQueryUserArea = 0x25;    // answer 0x35, checksum not tested
inline constexpr uint8_t kQueryProgramUnit = 0x27; // answer 0x37: unit, high byte first
inline constexpr uint8_t kEraseAll = 0x40;         // may take up to 40 s to answer
inline constexpr uint8_t kEnterProgramming = 0x43;
inline constexpr uint8_t kProgram = 0x50;          // 4-byte address + 128 data bytes

// Inquiries the H8/3069F series leaves out; other chips of the mode answer
// them with what they are.
inline constexpr uint8_t kQueryRatios = 0x22;         // answer 0x32: ratios per clock type
inline constexpr uint8_t kQueryFrequencies = 0x23;    // answer 0x33: MHz x 100 per clock type
inline constexpr uint8_t kQueryUserBootArea = 0x24;   // answer 0x34: address ranges
inline constexpr uint8_t kQueryEraseBlocks = 0x26;    // answer 0x36: two-byte size, address ranges
inline constexpr uint8_t kBlockErase = 0x58;

inline constexpr int kQueryDeviceTries = 64;
inline constexpr uint8_t kDeviceCodeSize = 4;
inline constexpr char kProductName[] = "HD64F3069";
inline constexpr char kProcessorPrefix[] = "H8/3069F";

// Select clock mode 0: 11 01 00 EE
inline constexpr uint8_t kSelectClockModeFrame[] = {kSelectClockMode, 0x01, 0x00, 0xEE};

// Set bit rate: 3F 07 rH rL fH fL 01 01 00 sum (one multiplication ratio, 1)
inline constexpr uint8_t kSetBitRateSize = 0x07;
inline constexpr uint8_t kRatioCount = 0x01;
inline constexpr uint8_t kRatio1 = 0x01;
inline constexpr uint8_t kRatio2 = 0x00;

// Programming frame: 50, address (4, high first), 128 data, checksum
inline constexpr uint32_t kFrameDataSize = 128;
// End frame: 50 FF FF FF FF B4; the checksum goes out as a one-character text
inline constexpr uint8_t kEndAddress[] = {0xFF, 0xFF, 0xFF, 0xFF};
inline constexpr uint8_t kEndChecksum = 0xB4;

// The byte that brings the sum of `bytes` to 0 mod 256.
template <typename Range>
constexpr uint8_t Checksum(const Range& bytes) {
    unsigned sum = 0;
    for (auto byte : bytes) sum += static_cast<uint8_t>(byte);
    return static_cast<uint8_t>(0u - sum);
}

}  // namespace zantor::inquiry
