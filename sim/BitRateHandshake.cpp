#include "BitRateHandshake.h"

#include "HexText.h"

#include <chrono>
#include <vector>

namespace zantor::sim {

namespace {

constexpr uint8_t kZero = 0x00;     // every burst byte, and the chip's "rate found"
constexpr uint8_t kU = 0x55;        // the host's reply to the chip's answer
constexpr unsigned kMostBursts = 6; // a host gives up at the sixth burst, answered or not
// Silence that ends a burst. A host waits about half a second for an answer
// before its next burst, while a burst itself arrives in one go.
constexpr std::chrono::milliseconds kBurstGap{200};

std::string BurstName(unsigned burst) { return "zero burst " + std::to_string(burst); }

void ReadBurst(HostLine& line, std::size_t length, unsigned burst) {
    for (std::size_t i = 0; i < length; ++i) {
        const auto byte = i == 0 ? std::optional<uint8_t>(line.ReadByte()) : line.TryReadByte(kBurstGap);
        if (!byte)
            line.Reject(BurstName(burst) + " ended after " + std::to_string(i) + " bytes; a burst holds " +
                        std::to_string(length));
        if (*byte != kZero)
            line.Reject(BurstName(burst) + ": byte " + Hex(*byte) + " at offset " + std::to_string(i) +
                        "; a burst holds only 0x00");
    }
}

void AnswerBurst(HostLine& line, const Faults& faults) {
    std::vector<uint8_t> answer{faults.burstAnswer};
    if (faults.burstDoubleZero) answer = {kZero, kZero};
    line.Write(answer);
}

void ConfirmU(HostLine& line, const HandshakeBytes& family, const Faults& faults, unsigned burst) {
    const uint8_t byte = line.ReadByte();
    if (byte == kZero)
        line.Reject(BurstName(burst) + " holds more than " + std::to_string(family.burstLength) +
                    " bytes: 0x00 came where 0x55 belongs");
    if (byte != kU)
        line.Reject("expected " + Hex(kU) + " after the answer to " + BurstName(burst) + ", got " + Hex(byte));
    if (burst >= kMostBursts)
        line.Reject("0x55 after the answer to " + BurstName(burst) + "; a host gives up at burst " +
                    std::to_string(kMostBursts));
    line.Write(faults.uAnswer.value_or(family.answerToU));
}

}  // namespace

void PlayBitRateHandshake(HostLine& line, const HandshakeBytes& family, const Faults& faults) {
    line.SetStage("bit-rate handshake");
    for (unsigned burst = 1;; ++burst) {
        if (burst > kMostBursts) {
            const uint8_t byte = line.ReadByte();
            line.Reject("byte " + Hex(byte) + " after " + std::to_string(kMostBursts) +
                        " zero bursts; a host gives up after the sixth");
        }
        ReadBurst(line, family.burstLength, burst);
        if (faults.answerBurst == burst) {
            AnswerBurst(line, faults);
            ConfirmU(line, family, faults, burst);
            return;
        }
        line.MarkBoundary();
        if (const auto extra = line.TryReadByte(kBurstGap))
            line.Reject(BurstName(burst) + " holds more than " + std::to_string(family.burstLength) +
                        " bytes (next byte " + Hex(*extra) + " came without a pause)");
    }
}

}  // namespace zantor::sim
