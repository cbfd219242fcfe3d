// What a protocol family does for a job: bring the chip into the state in
// which it takes pages, then send the marked pages. One object per family,
// reached through the device row; the write sequence knows no family.
#pragma once

#include "FlashImage.h"
#include "JobReporter.h"
#include "SerialPort.h"
#include "StatusText.h"
#include "VerifyMode.h"

#include <cstdint>
#include <vector>

namespace zantor {

struct DeviceRow;
struct WriteData;

struct ProtocolFamily {
    const char* name;
    bool needsBootProgram;  // read from the row's boot file before the port opens
    StageResult (*enterBootMode)(SerialPort& port, const DeviceRow& device,
                                 const std::vector<uint8_t>& bootProgram, JobReporter& reporter);
    StageResult (*sendPages)(SerialPort& port, const FlashImage& image, JobReporter& reporter);
    // After the last page: asks the chip what its flash holds. nullptr: the
    // family cannot read back.
    StageResult (*verify)(SerialPort& port, const FlashImage& image, VerifyMode mode, JobReporter& reporter);
    // The chip's answers in a job, roughly: each costs an adapter's latency
    // timer when its last bytes fill no whole USB packet.
    uint32_t answersBeforePages;
    uint32_t answersPerPage;
    // A family whose chip is asked what it is: the whole job from the open
    // port, the stages reported inside. Set, it stands for the three above.
    StageResult (*writeWhole)(SerialPort& port, const DeviceRow& device, const WriteData& data, VerifyMode verify,
                              JobReporter& reporter) = nullptr;
    // How far up the file may fill the image: a chip that names its own
    // user areas may have more than the 512 KiB of the table's devices.
    uint32_t imageReach = FlashImage::kSize;
};

}  // namespace zantor
