#include "MonitorChip.h"

#include "HexText.h"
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
    std::vector<uint8_t> answer{count};
    if (count > kCountBeyondProgress) answer.insert(answer.end(), count - kCountBeyondProgress, kEraseProgress);
    answer.push_back(kEraseDone);
    // The image is all 0xFF already: this flash has never been programmed.
    line_.Write(answer);
}

}  // namespace zantor::sim
