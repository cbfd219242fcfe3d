/*
 * Checks that the board's monitor answers at the port's current rate, then has it erase the flash,
 * turning the stream of answer bytes into progress. The check comes first, so a silent or garbled
 * line fails before anything is erased. The family table at the end offers this sequence as its
 * entry step, beside SendPageFrames for the pages.
 */
#include "MonitorFamily.h"

#include "HexByte.h"
#include "MonitorProtocol.h"
#include "PortExchange.h"
#include "classic/ClassicFamily.h"

#include <algorithm>
#include <string>

namespace zantor {

StageResult EnterMonitorMode(SerialPort& port, JobReporter& reporter) {
    const std::string rate = " at " + std::to_string(port.Rate()) + " bit/s";
    uint8_t answer = 0;
    // A line that went away answers nothing at once; the sequence names that.
    if (!ExchangeByte(port, monitor::kCheck, answer)) {
        if (!port.LineLost())
            reporter.Diagnose("no answer to \"1\"" + rate +
                              ": is the board's monitor running, and are TX and RX crossed?");
        return StageResult::Fail(Status::SerialPortError);
    }
    if (answer != monitor::kCheck) {
        reporter.Diagnose("the monitor answered \"1\"" + rate + " with " + HexByte(answer) +
                          " where \"1\" was due: does it run at that rate?");
        return StageResult::Fail(Status::SerialPortError);
    }
    reporter.Stage(Status::FlashErasing);
    uint8_t count = 0;
    if (!ExchangeByte(port, monitor::kErase, count)) {
        if (!port.LineLost()) reporter.Diagnose("no answer to \"E\" (the erase) within the time-out");
        return StageResult::Fail(Status::FlushEraseError);
    }
    // A count of 0 or 1 would give a negative maximum; the erase goes on.
    const int announced = std::max(0, count - monitor::kEraseCountOffset);
    reporter.StartProgress(announced);
    // Taken from the raw count, not the reduced maximum: a count of 10 announces 8 steps and
    // allows 36 answers.
    const int limit = monitor::EraseAnswerLimit(count);
    int received = 0;
    // The read must precede the test, since `answer` still holds the "1" of the check.
    do {
        if (!ReceiveByte(port, answer)) {
            if (!port.LineLost())
                reporter.Diagnose("the monitor fell silent after " + std::to_string(received) +
                                  " erase answers without \"S\" (announced " + std::to_string(announced) + ")");
            return StageResult::Fail(Status::FlushEraseError);
        }
        reporter.StepProgress();
        // An "S" ends the erase normally even when it arrives just past the limit; with a limit of
        // 36, only a 37th answer other than "S" fails.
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

StageResult EnterMonitorBootMode(SerialPort& port, const DeviceRow&, const std::vector<uint8_t>&,
                                 JobReporter& reporter) {
    return EnterMonitorMode(port, reporter);
}

}  // namespace

// A namespace-scope const is local to its file by default; the extern declaration in the included
// header makes this table linkable from elsewhere.
const ProtocolFamily kMonitorFamily = {"monitor", false, EnterMonitorBootMode, SendPageFrames, nullptr,
                                     // "1" and the erase
                                     2, 1};

}  // namespace zantor
