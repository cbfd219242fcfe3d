#include "BootModeEntry.h"

#include "ClassicProtocol.h"
#include "InquiryCommands.h"
#include "InquiryProtocol.h"
#include "MonitorProtocol.h"
#include "PortExchange.h"

#include <algorithm>
#include <vector>

namespace zantor {

bool BitRateHandshake(TComport& port, uint32_t burstLength, uint8_t confirmAnswer) {
    const std::vector<uint8_t> burst(burstLength, 0x00);
    std::string answer;
    for (int sent = 1; sent <= classic::kMaxBursts; ++sent) {
        port.WriteBytes(burst.data(), burstLength);
        port.ReadAvailable(1, answer);
        // Only the answers to the first five bursts count.
        if (sent == classic::kMaxBursts) return false;
        if (!answer.empty()) break;
    }
    if (static_cast<uint8_t>(answer[0]) != classic::kBurstAnswer) return false;
    uint8_t confirm = 0;
    return ExchangeByte(port, classic::kRateConfirm, confirm) && confirm == confirmAnswer;
}

namespace {

bool TransferBootProgram(TComport& port, const std::vector<uint8_t>& program, JobReporter& reporter) {
    uint8_t echo[classic::kBootBlockSize];
    if (!ExchangeByte(port, classic::kBootLengthHigh, echo[0]) ||
        !ExchangeByte(port, classic::kBootLengthLow, echo[0]))
        return false;
    const uint32_t blocks = classic::kBootProgramSize / classic::kBootBlockSize;
    // The bar gets one step per block against a maximum one lower.
    reporter.StartProgress(static_cast<int32_t>(blocks) - 1);
    for (uint32_t block = 0; block < blocks; ++block) {
        port.WriteBytes(&program[block * classic::kBootBlockSize], classic::kBootBlockSize);
        if (port.ReadBytes(echo, classic::kBootBlockSize) != classic::kBootBlockSize) return false;
        reporter.StepProgress();
    }
    uint8_t accepted = 0;
    return ReceiveByte(port, accepted) && accepted == classic::kBootAccepted;
}

// Close and reopen: classic chips only take the new rate on a fresh line.
bool SwitchRate(TComport& port, int32_t multiplier, JobReporter& reporter) {
    const int32_t rate = port.GetBaudRate();
    const std::string name = port.GetPortName();
    port.Close();
    if (port.Open(name, rate * multiplier)) return true;
    reporter.Diagnose("cannot reopen the port at " + std::to_string(rate * multiplier) +
                      " bit/s: " + port.LastOpenError());
    return false;
}

}  // namespace

StageResult EnterClassicBootMode(TComport& port, const DeviceRow& device,
                                 const std::vector<uint8_t>& bootProgram, JobReporter& reporter) {
    if (!BitRateHandshake(port, classic::kBurstLength, classic::kRateConfirmed))
        return StageResult::Fail(Status::SerialPortError);
    reporter.Show(StatusText(Status::WritingProgramLoading));
    if (!TransferBootProgram(port, bootProgram, reporter))
        return StageResult::Fail(Status::WritingProgramTransferError);
    if (!SwitchRate(port, device.rateMultiplier, reporter)) return StageResult::Fail(Status::SerialPortError);
    return StageResult::Ok();
}

StageResult EnterInquiryBootMode(TComport& port, const DeviceRow& device,
                                 const std::string& processor, JobReporter& reporter) {
    if (!BitRateHandshake(port, inquiry::kBurstLength, inquiry::kRateConfirmed))
        return StageResult::Fail(Status::SerialPortError);
    InquiryCommands chip(port, processor);
    const std::string code = chip.QueryDevice();
    if (code.empty()) return StageResult::Fail(Status::QueryDeviceError);
    if (!chip.SelectDevice(code)) return StageResult::Fail(Status::SelectDeviceError);
    if (!chip.QueryClockMode()) return StageResult::Fail(Status::QueryClockError);
    if (!chip.SelectClockMode()) return StageResult::Fail(Status::SelectClockError);
    const auto clock = static_cast<uint16_t>(device.clockMHz * 100);  // units of 0.01 MHz
    if (!chip.SetBitRate(device.rateMultiplier, clock)) return StageResult::Fail(Status::SetRateError);
    if (!chip.SendCommand(inquiry::kConfirmBitRate)) return StageResult::Fail(Status::SetRateClockError);
    if (!chip.QueryUserArea()) return StageResult::Fail(Status::QueryAreaError);
    if (chip.QueryProgramUnit() == 0) return StageResult::Fail(Status::QueryPageSizeError);
    reporter.Show(StatusText(Status::WritingProgramLoading));
    if (!chip.SendCommand(inquiry::kEraseAll)) return StageResult::Fail(Status::FlushEraseError);
    if (!chip.SendCommand(inquiry::kEnterProgramming))
        return StageResult::Fail(Status::WritingProgramTransferError);
    return StageResult::Ok();
}

StageResult EnterMonitorMode(TComport& port, JobReporter& reporter) {
    uint8_t answer = 0;
    if (!ExchangeByte(port, monitor::kCheck, answer) || answer != monitor::kCheck)
        return StageResult::Fail(Status::SerialPortError);
    reporter.Show(StatusText(Status::FlashErasing));
    uint8_t count = 0;
    if (!ExchangeByte(port, monitor::kErase, count)) return StageResult::Fail(Status::FlushEraseError);
    // A count of 0 or 1 would give a negative maximum; the erase goes on.
    const int announced = std::max(0, count - monitor::kEraseCountOffset);
    reporter.StartProgress(announced);
    const int limit = monitor::EraseAnswerLimit(count);
    int received = 0;
    do {
        if (!ReceiveByte(port, answer)) return StageResult::Fail(Status::FlushEraseError);
        reporter.StepProgress();
        if (++received > limit && answer != monitor::kEraseDone) {
            reporter.Diagnose("the monitor sent " + std::to_string(received) +
                              " erase answers without \"S\" after announcing " +
                              std::to_string(announced));
            return StageResult::Fail(Status::FlushEraseError);
        }
    } while (answer != monitor::kEraseDone);
    reporter.Show(StatusText(Status::FlashEraseComplete));
    return StageResult::Ok();
}

}  // namespace zantor
