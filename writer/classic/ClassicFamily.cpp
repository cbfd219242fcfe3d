#include "ClassicFamily.h"

#include "BitRateHandshake.h"
#include "ClassicProtocol.h"
#include "MarkedPages.h"
#include "PortExchange.h"

#include <algorithm>

namespace zantor {

namespace {

bool TransferBootProgram(SerialPort& port, const std::vector<uint8_t>& program, JobReporter& reporter) {
    uint8_t echo[classic::kBootBlockSize];
    if (!ExchangeByte(port, classic::kBootLengthHigh, echo[0]) ||
        !ExchangeByte(port, classic::kBootLengthLow, echo[0]))
        return false;
    const uint32_t blocks = classic::kBootProgramSize / classic::kBootBlockSize;
    // The bar gets one step per block against a maximum one lower.
    reporter.StartProgress(static_cast<int32_t>(blocks) - 1);
    for (uint32_t block = 0; block < blocks; ++block) {
        port.Write(&program[block * classic::kBootBlockSize], classic::kBootBlockSize);
        if (port.ReadBytes(echo, classic::kBootBlockSize) != classic::kBootBlockSize) return false;
        reporter.StepProgress();
    }
    uint8_t accepted = 0;
    return ReceiveByte(port, accepted) && accepted == classic::kBootAccepted;
}

// A local port is closed and reopened at the new rate, a network line keeps
// its connection; either way nothing stale is read after.
bool SwitchRate(SerialPort& port, int32_t multiplier, JobReporter& reporter) {
    const int32_t rate = port.Rate() * multiplier;
    if (port.SwitchRate(rate)) return true;
    reporter.Diagnose("cannot reopen the port at " + std::to_string(rate) + " bit/s: " + port.LastOpenError());
    return false;
}

// One write and one wait per page: a line where each call costs a round trip
// (wine, a network port) then pays it once.
StageResult SendPageFrame(SerialPort& port, const FlashImage& image, uint32_t page) {
    uint8_t frame[2 + FlashImage::kPageSize];
    frame[0] = static_cast<uint8_t>(page >> 8);
    frame[1] = static_cast<uint8_t>(page);
    const uint8_t* data = &image.bytes[page * FlashImage::kPageSize];
    std::copy_n(data, FlashImage::kPageSize, frame + 2);
    port.Write(frame, sizeof frame);
    // The echo, then the status byte.
    uint8_t echo[FlashImage::kPageSize];
    uint8_t status = 0;
    if (!port.AwaitBytes(sizeof echo + 1) || port.ReadBytes(echo, sizeof echo) != sizeof echo ||
        !ReceiveByte(port, status))
        return StageResult::Fail(Status::WriteDataFailed);
    if (status != classic::kPageAccepted)
        return StageResult::Fail(Status::WriteDataFailed, "[" + std::to_string(status) + "]");
    const auto [sent, echoed] = std::mismatch(data, data + FlashImage::kPageSize, echo);
    if (sent != data + FlashImage::kPageSize)
        return StageResult::Fail(Status::WriteDataFailed,
                                 "[" + std::to_string(*sent) + ":" + std::to_string(*echoed) + "]");
    return StageResult::Ok();
}

}  // namespace

StageResult EnterClassicBootMode(SerialPort& port, const DeviceRow& device,
                                 const std::vector<uint8_t>& bootProgram, JobReporter& reporter) {
    const HandshakeResult handshake = BitRateHandshake(port, classic::kBurstLength, classic::kRateConfirmed);
    if (!handshake.Done()) {
        // A line that went away answers nothing at once; the sequence names that.
        if (!port.LineLost()) reporter.Diagnose(Explain(handshake));
        return StageResult::Fail(Status::SerialPortError);
    }
    reporter.Stage(Status::WritingProgramLoading);
    if (!TransferBootProgram(port, bootProgram, reporter))
        return StageResult::Fail(Status::WritingProgramTransferError);
    if (!SwitchRate(port, device.rateMultiplier, reporter)) return StageResult::Fail(Status::SerialPortError);
    return StageResult::Ok();
}

StageResult SendPageFrames(SerialPort& port, const FlashImage& image, JobReporter& reporter) {
    return ForEachMarkedPage(image, reporter, [&](uint32_t page) { return SendPageFrame(port, image, page); });
}

const ProtocolFamily kClassicFamily = {"classic", true, EnterClassicBootMode, SendPageFrames, nullptr,
                                     // handshake 2, length 2, 128 echoed blocks, accepted 1
                                     133, 1};

}  // namespace zantor
