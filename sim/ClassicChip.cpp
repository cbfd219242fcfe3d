#include "ClassicChip.h"

#include "BitRateHandshake.h"
#include "HexText.h"
#include "PageFrames.h"

#include <array>

namespace zantor::sim {

namespace {

constexpr std::size_t kClassicBurstLength = 256;     // 0x00 bytes in one zero burst
constexpr uint8_t kClassicAnswerToU = 0xAA;          // handshake complete
constexpr uint8_t kLengthHigh = 0x08;         // boot program length 2048, high byte first;
constexpr uint8_t kLengthLow = 0x00;          //   each length byte is echoed
constexpr std::size_t kBootProgramSize = 2048;
constexpr std::size_t kBlockSize = 16;        // the host sends, the chip echoes, block by block
constexpr uint8_t kAccept = 0xAA;             // boot program taken; the host reopens faster

}  // namespace

void ClassicChip::Serve() {
    line_.ExpectRate(device_.openingRate);
    PlayBitRateHandshake(line_, {kClassicBurstLength, kClassicAnswerToU}, faults_);
    TakeBootProgram();
    const uint8_t accept = faults_.acceptByte.value_or(kAccept);
    // Only a host that got the accept byte comes back at the new rate; one
    // that did not closes for good.
    if (accept == kAccept) line_.ExpectReopen();
    line_.Write(accept);
    line_.ExpectRate(WritingRate(device_));
    ServePageFrames(line_, image_, faults_);
}

void ClassicChip::EchoLengthByte(uint8_t expected, const char* which) {
    const uint8_t byte = line_.ReadByte();
    if (byte != expected)
        line_.Reject(std::string(which) + " " + Hex(byte) + ", expected " + Hex(expected) +
                     " (the boot program is " + std::to_string(kBootProgramSize) + " bytes)");
    line_.Write(byte);
}

void ClassicChip::TakeBootProgram() {
    line_.SetStage("boot program length");
    EchoLengthByte(kLengthHigh, "length high byte");
    EchoLengthByte(kLengthLow, "length low byte");
    // Any 2048 bytes will do: the simulated chip runs no code.
    for (std::size_t block = 1; block <= kBootProgramSize / kBlockSize; ++block) {
        line_.SetStage("boot program block " + std::to_string(block));
        std::array<uint8_t, kBlockSize> bytes{};
        line_.Read(bytes);
        line_.Write(bytes);
    }
    line_.SetStage("boot program accept byte");
}

}  // namespace zantor::sim
