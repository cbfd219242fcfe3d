#include "PageProgrammer.h"

#include "ClassicProtocol.h"
#include "InquiryProtocol.h"
#include "PortExchange.h"

#include <algorithm>

namespace zantor {

namespace {

// Page frame of the classic boot mode and the monitor.
StageResult SendPageFrame(TComport& port, const FlashImage& image, uint32_t page) {
    const uint8_t number[2] = {static_cast<uint8_t>(page >> 8), static_cast<uint8_t>(page)};
    const uint8_t* data = &image.bytes[page * FlashImage::kPageSize];
    port.WriteBytes(number, sizeof number);
    port.WriteBytes(data, FlashImage::kPageSize);
    uint8_t echo[FlashImage::kPageSize];
    uint8_t status = 0;
    if (port.ReadBytes(echo, sizeof echo) != sizeof echo || !ReceiveByte(port, status))
        return StageResult::Fail(Status::WriteDataFailed);
    if (status != classic::kPageAccepted)
        return StageResult::Fail(Status::WriteDataFailed, "[" + std::to_string(status) + "]");
    const auto [sent, echoed] = std::mismatch(data, data + FlashImage::kPageSize, echo);
    if (sent != data + FlashImage::kPageSize)
        return StageResult::Fail(Status::WriteDataFailed,
                                 "[" + std::to_string(*sent) + ":" + std::to_string(*echoed) + "]");
    return StageResult::Ok();
}

bool Acknowledged(TComport& port) {
    uint8_t answer = 0;
    return ReceiveByte(port, answer) && answer == inquiry::kAck;
}

bool SendProgrammingFrame(TComport& port, const FlashImage& image, uint32_t page, uint32_t half) {
    const auto frame = ProgrammingFrame(image, page, half);
    SendByte(port, frame[0]);
    port.WriteBytes(&frame[1], 4);
    // The boot firmware takes the data one byte per write.
    for (uint32_t i = 0; i < inquiry::kFrameDataSize; ++i) SendByte(port, frame[5 + i]);
    SendByte(port, frame.back());
    return Acknowledged(port);
}

bool SendEndFrame(TComport& port) {
    SendByte(port, inquiry::kProgram);
    port.WriteBytes(inquiry::kEndAddress, sizeof inquiry::kEndAddress);
    port.WriteString(std::string(1, static_cast<char>(inquiry::kEndChecksum)));
    return Acknowledged(port);
}

}  // namespace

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

StageResult ProgramPages(TComport& port, const FlashImage& image, Family family, JobReporter& reporter) {
    reporter.StartProgress(static_cast<int32_t>(image.MarkedPages()));
    for (uint32_t page = 0; page < FlashImage::kPages; ++page) {
        if (image.flags[page] != FlashImage::kMarked) continue;
        if (family == Family::Inquiry) {
            for (uint32_t half = 0; half < 2; ++half)
                if (!SendProgrammingFrame(port, image, page, half))
                    return StageResult::Fail(Status::WriteDataFailed);
        } else {
            const StageResult result = SendPageFrame(port, image, page);
            if (!result.ok) return result;
        }
        reporter.StepProgress();
    }
    if (family == Family::Inquiry && !SendEndFrame(port)) return StageResult::Fail(Status::WriteDataFailed);
    return StageResult::Ok();
}

}  // namespace zantor
