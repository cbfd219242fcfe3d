#include "MonitorChip.h"

#include "HexText.h"
#include "JobEnd.h"
#include "PageFrames.h"

#include <vector>

namespace zantor::sim {

namespace {

constexpr uint8_t kCheck = 0x31;          // '1': is the monitor there? answered with '1'
constexpr uint8_t kErase = 0x45;          // 'E': erase the flash
constexpr uint8_t kEraseProgress = 0x2E;  // '.': one step of the erase
constexpr uint8_t kEraseDone = 0x53;      // 'S': erase finished, counts as the last step
// The count byte c announces c - 2 steps: c - 3 progress bytes and the 'S'.
constexpr int kCountBeyondProgress = 3;
// A runaway monitor stops after this many bytes if the host never gives up.
constexpr int kRunawayBytes = 100000;

}  // namespace

void MonitorChip::Serve() {
    line_.ExpectRate(device_.openingRate);
    line_.SetStage("monitor check");
    ExpectCommand(kCheck, "'1'");
    line_.Write(faults_.checkAnswer.value_or(kCheck));
    line_.SetStage("flash erase");
    ExpectCommand(kErase, "'E'");
    Erase();
    ServePageFrames(line_, image_, faults_);
}

void MonitorChip::ExpectCommand(uint8_t expected, const char* name) {
    const uint8_t byte = line_.ReadByte();
    if (byte != expected) line_.Reject("expected " + Hex(expected) + " (" + name + "), got " + Hex(byte));
}

void MonitorChip::Erase() {
    const uint8_t count = faults_.eraseCount;
    if (faults_.eraseRunaway) return RunAway(count);
    std::vector<uint8_t> answer;
    if (count > kCountBeyondProgress) answer.insert(answer.end(), count - kCountBeyondProgress, kEraseProgress);
    answer.push_back(kEraseDone);
    line_.Write(count);
    // The image is all 0xFF already: this flash has never been programmed.
    const auto pause = faults_.eraseTime / answer.size();
    if (pause.count() == 0) return line_.Write(answer);
    for (uint8_t byte : answer) {
        line_.Idle(pause);
        line_.Write(byte);
    }
}

void MonitorChip::RunAway(uint8_t count) {
    line_.SetStage("runaway flash erase");
    line_.Write(count);
    for (int sent = 0; sent < kRunawayBytes; ++sent) {
        line_.Write(kEraseProgress);
        // Throws HostClosed once the host has given up and closed the line.
        if (line_.TryReadByte(std::chrono::milliseconds(0)))
            line_.Reject("the host sent a byte in the middle of the erase");
    }
    throw HostAway("runaway flash erase: the host took " + std::to_string(kRunawayBytes) +
                   " erase answers without giving up");
}

}  // namespace zantor::sim
