// Deliberate misbehaviour of the simulated chip, so that every failure a host
// must handle can be reached from a correct host. Defaults play a good chip.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <vector>

namespace zantor::sim {

struct Faults {
    // Handshake (classic and inquiry).
    std::optional<unsigned> answerBurst = 1;  // nullopt: answer no burst
    uint8_t burstAnswer = 0x00;
    bool burstDoubleZero = false;
    std::optional<uint8_t> uAnswer;  // nullopt: the family's own byte

    // Classic.
    std::optional<uint8_t> acceptByte;  // nullopt: 0xAA

    // Monitor.
    std::optional<uint8_t> checkAnswer;  // nullopt: '1'
    uint8_t eraseCount = 12;
    bool eraseRunaway = false;  // progress bytes without end, never 'S'

    // Inquiry and monitor: how long the flash erase takes.
    std::chrono::milliseconds eraseTime{0};

    // Page frames (classic and monitor), keyed by page number.
    std::map<unsigned, uint8_t> statusByte;
    std::map<unsigned, unsigned> echoChange;  // page -> offset of the flipped byte

    // Inquiry.
    std::optional<unsigned> nakFrame;  // counted from 1 across the job
    bool nakEndFrame = false;
    std::optional<uint8_t> failCommand;
    std::optional<uint8_t> failCode;  // the refusal's error code; nullopt: the default
    uint16_t programUnit = 128;
    bool withoutTargetDevice = false;
    // After the end frame: a byte that reads back inverted, and bytes sent
    // instead of the answer to the user MAT sum check.
    std::optional<uint32_t> flashCorrupt;
    std::optional<std::vector<uint8_t>> sumAnswer;

    // Any family: counted over every byte received from the host.
    std::optional<uint64_t> silentAfter;
    std::optional<uint64_t> hangupAfter;
};

}  // namespace zantor::sim
