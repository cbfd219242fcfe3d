#include "MonitorFamily.h"

#include "MonitorProtocol.h"
#include "PortExchange.h"
#include "classic/ClassicFamily.h"

#include <algorithm>

namespace zantor {

StageResult EnterMonitorMode(SerialPort& port, JobReporter& reporter) {
    uint8_t answer = 0;
    if (!ExchangeByte(port, monitor::kCheck, answer) || answer != monitor::kCheck)
        return StageResult::Fail(Status::SerialPortError);
    reporter.Stage(Status::FlashErasing);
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
            reporter.Diagnose("the monitor sent " + std::to_string(received) + " erase answers without \"S\" after announcing " +
                              std::to_string(announced));
            return StageResult::Fail(Status::FlushEraseError);
        }
    } while (answer != monitor::kEraseDone);
    reporter.Stage(Status::FlashEraseComplete);
    return StageResult::Ok();
}

namespace {

StageResult EnterBootMode(SerialPort& port, const DeviceRow&, const std::vector<uint8_t>&, JobReporter& reporter) {
    return EnterMonitorMode(port, reporter);
}

}  // namespace

const ProtocolFamily kMonitorFamily = {"monitor", false, EnterBootMode, SendPageFrames, nullptr};

}  // namespace zantor
