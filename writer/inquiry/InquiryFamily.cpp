/*
 * Takes the chip from its first handshake to a written flash: the rate is matched, device and
 * clock mode are selected, the rate is raised, the flash is erased, and the marked pages follow as
 * frames that are each acknowledged before the next. The order is fixed, because the inquiries
 * must succeed before the erase and the erase must precede programming. Every step that fails ends
 * the job with its own status, and a diagnostic goes with it unless the line itself was lost.
 * kInquiryFamily hands these steps to the rest of the program.
 */
#include "InquiryFamily.h"

#include "BitRateHandshake.h"
#include "InquiryCommands.h"
#include "InquiryProtocol.h"
#include "InquiryVerify.h"
#include "MarkedPages.h"
#include "PortExchange.h"

#include <algorithm>
#include <cstdio>

namespace zantor {

namespace {

inquiry::FailedAnswer SendProgrammingFrame(SerialPort& port, const FlashImage& image, uint32_t page, uint32_t half) {
    const auto frame = ProgrammingFrame(image, page, half);
    // One write: the wire carries the same bytes back to back as byte-wise
    // writes would, at a hundredth of the system calls.
    port.Write(frame.data(), frame.size());
    return ReadAcknowledgement(port, inquiry::kProgram);
}

// Closes programming with an address of all ones instead of a real one. The bytes 50 FF FF FF FF
// B4 sum to 0 mod 256 like any other frame.
inquiry::FailedAnswer SendEndFrame(SerialPort& port) {
    SendByte(port, inquiry::kProgram);
    port.Write(inquiry::kEndAddress, sizeof inquiry::kEndAddress);
    SendByte(port, inquiry::kEndChecksum);
    return ReadAcknowledgement(port, inquiry::kProgram);
}

// A line that went away answers nothing at once; the sequence names that.
StageResult Failed(const SerialPort& port, const inquiry::FailedAnswer& failure, Status status,
                   JobReporter& reporter, const std::string& subject = {}) {
    if (!port.LineLost()) reporter.Diagnose(inquiry::Explain(failure, subject));
    return StageResult::Fail(status);
}

// Names a frame by its flash address, computed as in ProgrammingFrame, so the two must change
// together.
std::string FrameName(uint32_t page, uint32_t half) {
    char text[48];
    std::snprintf(text, sizeof text, "programming frame at 0x%06X",
                  static_cast<unsigned>(page * FlashImage::kPageSize + half * inquiry::kFrameDataSize));
    return text;
}

// Drops the byte vector, which this mode has no use for, and passes the rest to the overload with
// three parameters.
StageResult EnterInquiryBootMode(SerialPort& port, const DeviceRow& device, const std::vector<uint8_t>&,
                          JobReporter& reporter) {
    return EnterInquiryBootMode(port, device, reporter);
}

}  // namespace

StageResult EnterInquiryBootMode(SerialPort& port, const DeviceRow& device, JobReporter& reporter) {
    const HandshakeResult handshake = BitRateHandshake(port, inquiry::kBurstLength, inquiry::kRateConfirmed);
    if (!handshake.Done()) {
        if (!port.LineLost()) reporter.Diagnose(Explain(handshake));
        return StageResult::Fail(Status::SerialPortError);
    }
    InquiryCommands chip(port, device.name);
    // Asks for the chip's failure only when called, so it reports the exchange that has just
    // failed.
    const auto failed = [&](Status status) { return Failed(port, chip.Failure(), status, reporter); };
    const std::string code = chip.QueryDevice();
    if (code.empty()) return failed(Status::QueryDeviceError);
    if (!chip.SelectDevice(code)) return failed(Status::SelectDeviceError);
    // Reported only once the chip has accepted the selection, not when the code is merely found in
    // the list.
    reporter.Identified({code, inquiry::kProductName});
    if (!chip.QueryClockMode()) return failed(Status::QueryClockError);
    if (!chip.SelectClockMode()) return failed(Status::SelectClockError);
    // Units of 0.01 MHz, the nearest: the chip works out its divisor from it.
    const auto clock = static_cast<uint16_t>((device.clockHz + 5000) / 10000);
    // A clock of 24576000 Hz becomes 2458, that is 24.58 MHz.
    if (!chip.SetBitRate(device.rateMultiplier, clock)) return failed(Status::SetRateError);
    // The first command at the new rate: its ACK shows that both sides understand each other there
    // before anything is erased.
    if (!chip.SendCommand(inquiry::kConfirmBitRate)) return failed(Status::SetRateClockError);
    if (!chip.QueryUserArea()) return failed(Status::QueryAreaError);
    if (chip.QueryProgramUnit() == 0) return failed(Status::QueryPageSizeError);
    reporter.Stage(Status::WritingProgramLoading);
    // The first step that changes the flash. A failure further up leaves the old contents in
    // place.
    if (!chip.SendCommand(inquiry::kEraseAll)) return failed(Status::FlushEraseError);
    if (!chip.SendCommand(inquiry::kEnterProgramming)) return failed(Status::WritingProgramTransferError);
    return StageResult::Ok();
}

// One command byte, four address bytes, 128 data bytes and the checksum make 134. For page 3, half
// 1, with 256-byte pages, the address is 0x380 and the frame starts 50 00 00 03 80. Page and half
// are not checked here, so the caller must keep them within the image.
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
            if (const auto answer = SendProgrammingFrame(port, image, page, half); answer.Failed())
                return Failed(port, answer, Status::WriteDataFailed, reporter, FrameName(page, half));
        return StageResult::Ok();
    });
    // After a failed page the end frame is not sent.
    if (!pages.ok) return pages;
    if (const auto answer = SendEndFrame(port); answer.Failed())
        return Failed(port, answer, Status::WriteDataFailed, reporter, "end frame");
    return StageResult::Ok();
}

// The 13 is 2 + 10 + 1, so an exchange added to or taken from EnterInquiryBootMode changes it.
const ProtocolFamily kInquiryFamily = {"inquiry", false, EnterInquiryBootMode, SendProgrammingFrames, VerifyInquiryFlash,
                                     // handshake 2, ten inquiries and selections, the end frame 1
                                     13, 2};

}  // namespace zantor
