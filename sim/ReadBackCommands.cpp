#include "ReadBackCommands.h"

#include "HexText.h"
#include "InquiryBytes.h"

#include <algorithm>
#include <numeric>
#include <vector>

namespace zantor::sim {

namespace {

constexpr uint8_t kUserMatSum = 0x4B;       // answer 5B 04 S3 S2 S1 S0 SUM
constexpr uint8_t kUserBootMatSum = 0x4A;   // answer 5A 04 ... alike
constexpr uint8_t kSumResponseOffset = 0x10;
constexpr uint8_t kSumSize = 4;
constexpr uint8_t kBlankCheck = 0x4D;       // answer 06, or CD 52
constexpr uint8_t kNotBlank[] = {0xCD, 0x52};
constexpr uint8_t kMemoryRead = 0x52;       // 52 09 AREA A3..A0 N3..N0 SUM
constexpr uint8_t kMemoryReadSize = 0x09;
constexpr uint8_t kUserMatArea = 0x01;
constexpr uint8_t kReadError = 0xD2;

// The user boot MAT is never written here: erased, of this size.
constexpr uint32_t kUserBootMatSize = 0x2000;
constexpr uint8_t kErased = 0xFF;

void PutBigEndian(std::vector<uint8_t>& out, uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(value >> shift));
}

}  // namespace

void ReadBackCommands::Serve() {
    for (;;) {
        line_.SetStage("after the end frame");
        const uint8_t command = line_.ReadByte();  // a host that is done closes here
        switch (command) {
        case kUserMatSum: {
            line_.SetStage("user MAT sum check (4B)");
            uint32_t sum = 0;
            for (uint32_t address = 0; address < FlashImage::kSize; ++address) sum += ReadFlash(address);
            SumCheck(command, kUserMatSum + kSumResponseOffset, sum);
            break;
        }
        case kUserBootMatSum:
            line_.SetStage("user boot MAT sum check (4A)");
            SumCheck(command, kUserBootMatSum + kSumResponseOffset, kUserBootMatSize * kErased);
            break;
        case kBlankCheck: BlankCheck(); break;
        case kMemoryRead: MemoryRead(); break;
        default:
            line_.Reject("byte " + Hex(command) + " after the end frame; only 4B, 4A, 4D and 52 are taken there");
        }
    }
}

uint8_t ReadBackCommands::ReadFlash(uint32_t address) const {
    const uint8_t byte = image_.Bytes()[address];
    return faults_.flashCorrupt == address ? static_cast<uint8_t>(~byte) : byte;
}

void ReadBackCommands::SumCheck(uint8_t command, uint8_t response, uint32_t sum) {
    if (command == kUserMatSum && faults_.sumAnswer) return line_.Write(*faults_.sumAnswer);
    std::vector<uint8_t> answer{response, kSumSize};
    PutBigEndian(answer, sum);
    answer.push_back(static_cast<uint8_t>(-SumOf(answer)));
    line_.Write(answer);
}

void ReadBackCommands::BlankCheck() {
    line_.SetStage("user MAT blank check (4D)");
    for (uint32_t address = 0; address < FlashImage::kSize; ++address)
        if (ReadFlash(address) != kErased) return line_.Write(kNotBlank);
    line_.Write(kAck);
}

void ReadBackCommands::Error(uint8_t code) {
    const uint8_t error[] = {kReadError, code};
    line_.Write(error);
}

void ReadBackCommands::MemoryRead() {
    line_.SetStage("memory read (52)");
    std::vector<uint8_t> frame{kMemoryRead, line_.ReadByte()};
    if (frame[1] != kMemoryReadSize)
        line_.Reject("size byte " + Hex(frame[1]) + ", expected " + Hex(kMemoryReadSize));
    frame.resize(2 + kMemoryReadSize + 1);
    line_.Read(std::span(frame).subspan(2));
    if (SumOf(frame) != 0) return Error(kChecksumError);
    const uint8_t area = frame[2];
    const uint32_t address = BigEndian(std::span(frame).subspan(3, 4));
    const uint32_t count = BigEndian(std::span(frame).subspan(7, 4));
    if (area != kUserMatArea || address >= FlashImage::kSize) return Error(kAddressError);
    if (count == 0 || !image_.Contains(address, count)) return Error(kSizeError);
    std::vector<uint8_t> answer{kMemoryRead};
    PutBigEndian(answer, count);
    for (uint32_t i = 0; i < count; ++i) answer.push_back(ReadFlash(address + i));
    answer.push_back(static_cast<uint8_t>(-SumOf(answer)));
    line_.Write(answer);
}

}  // namespace zantor::sim
