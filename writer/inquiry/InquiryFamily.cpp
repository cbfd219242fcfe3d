#include "InquiryFamily.h"

#include "BitRateHandshake.h"
#include "InquiryCommands.h"
#include "InquiryProtocol.h"
#include "InquiryVerify.h"
#include "MarkedPages.h"
#include "PortExchange.h"

#include <algorithm>

namespace zantor {

namespace {

bool Acknowledged(SerialPort& port) {
    uint8_t answer = 0;
    return ReceiveByte(port, answer) && answer == inquiry::kAck;
}

bool SendProgrammingFrame(SerialPort& port, const FlashImage& image, uint32_t page, uint32_t half) {
    const auto frame = ProgrammingFrame(image, page, half);
    // One write: the wire carries the same bytes back to back as byte-wise
    // writes would, at a hundredth of the system calls.
    port.Write(frame.data(), frame.size());
    return Acknowledged(port);
}

bool SendEndFrame(SerialPort& port) {
    SendByte(port, inquiry::kProgram);
    port.Write(inquiry::kEndAddress, sizeof inquiry::kEndAddress);
    SendByte(port, inquiry::kEndChecksum);
    return Acknowledged(port);
}

StageResult EnterBootMode(SerialPort& port, const DeviceRow& device, const std::vector<uint8_t>&,
                          JobReporter& reporter) {
    return EnterInquiryBootMode(port, device, reporter);
}

}  // namespace

StageResult EnterInquiryBootMode(SerialPort& port, const DeviceRow& device, JobReporter& reporter) {
    if (!BitRateHandshake(port, inquiry::kBurstLength, inquiry::kRateConfirmed))
        return StageResult::Fail(Status::SerialPortError);
    InquiryCommands chip(port, device.name);
    const std::string code = chip.QueryDevice();
    if (code.empty()) return StageResult::Fail(Status::QueryDeviceError);
    if (!chip.SelectDevice(code)) return StageResult::Fail(Status::SelectDeviceError);
    if (!chip.QueryClockMode()) return StageResult::Fail(Status::QueryClockError);
    if (!chip.SelectClockMode()) return StageResult::Fail(Status::SelectClockError);
    // Units of 0.01 MHz, the nearest: the chip works out its divisor from it.
    const auto clock = static_cast<uint16_t>((device.clockHz + 5000) / 10000);
    if (!chip.SetBitRate(device.rateMultiplier, clock)) return StageResult::Fail(Status::SetRateError);
    if (!chip.SendCommand(inquiry::kConfirmBitRate)) return StageResult::Fail(Status::SetRateClockError);
    if (!chip.QueryUserArea()) return StageResult::Fail(Status::QueryAreaError);
    if (chip.QueryProgramUnit() == 0) return StageResult::Fail(Status::QueryPageSizeError);
    reporter.Stage(Status::WritingProgramLoading);
    if (!chip.SendCommand(inquiry::kEraseAll)) return StageResult::Fail(Status::FlushEraseError);
    if (!chip.SendCommand(inquiry::kEnterProgramming))
        return StageResult::Fail(Status::WritingProgramTransferError);
    return StageResult::Ok();
}

std::array<uint8_t, 134> ProgrammingFrame(const FlashImage& image, uint32_t page, uint32_t half) {
    const uint32_t address = page * FlashImage::kPageSize + half * inquiry::kFrameDataSize;
    std::array<uint8_t, 134> frame{};
    frame[0] = inquiry::kProgram;
    for (int i = 0; i < 4; ++i) frame[1 + i] = static_cast<uint8_t>(address >> (24 - 8 * i));
    std::copy_n(&image.bytes[address], inquiry::kFrameDataSize, &frame[5]);
    frame.back() = 0;
    frame.back() = inquiry::Checksum(frame);
    return frame;
}

StageResult SendProgrammingFrames(SerialPort& port, const FlashImage& image, JobReporter& reporter) {
    const StageResult pages = ForEachMarkedPage(image, reporter, [&](uint32_t page) {
        for (uint32_t half = 0; half < 2; ++half)
            if (!SendProgrammingFrame(port, image, page, half)) return StageResult::Fail(Status::WriteDataFailed);
        return StageResult::Ok();
    });
    if (!pages.ok) return pages;
    if (!SendEndFrame(port)) return StageResult::Fail(Status::WriteDataFailed);
    return StageResult::Ok();
}

const ProtocolFamily kInquiryFamily = {"inquiry", false, EnterBootMode, SendProgrammingFrames, VerifyInquiryFlash};

}  // namespace zantor
