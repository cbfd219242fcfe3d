// The job a window runs: at most one at a time, started from a file name
// and the device and port the window shows, and ended with the window.
#pragma once

#include "JobDisplay.h"
#include "JobEvents.h"
#include "SerialPort.h"
#include "WriteJob.h"

#include <chrono>
#include <memory>
#include <string>

namespace zantor {

class WindowJob {
public:
    // `frontEnd` and `display` must outlive this.
    WindowJob(FrontEndThread& frontEnd, JobDisplay& display,
              std::chrono::milliseconds readTimeout = SerialPort::kReadTimeout)
        : frontEnd_(frontEnd), display_(display), readTimeout_(readTimeout) {}
    // A running job ends at once (its port is closed) and its thread is joined.
    ~WindowJob() = default;
    WindowJob(const WindowJob&) = delete;
    WindowJob& operator=(const WindowJob&) = delete;

    bool Running() const { return job_ && !job_->Finished(); }

    // Writes `programPath` (UTF-8) into `deviceName` on `portName`, with the
    // boot program files of `folder`. Ignored while a job runs: a second one
    // would share the port and the controls. A device without a row or
    // without its boot program file shows "Flush writing file is not found!",
    // a refused clock "Clock frequency error!"; neither starts anything.
    // Throws std::system_error when no thread can start. `verify` is quietly
    // unused for a device that cannot read back; `lines` drive DTR and RTS
    // before and after the write.
    // With `reportPath`, the job's record is appended there as one JSON line
    // when it ends; a record that cannot be written is said among the details.
    void Start(const std::string& programPath, const std::string& deviceName, const std::string& portName,
               const std::string& folder, VerifyMode verify = VerifyMode::None, const ModemSequences& lines = {},
               const std::string& reportPath = {});

    // Ends a running job as the destructor does; for a session that ends.
    void End() { job_.reset(); }

private:
    FrontEndThread& frontEnd_;
    JobDisplay& display_;
    std::chrono::milliseconds readTimeout_;
    std::unique_ptr<JobObserver> recorder_;  // outlives the job that reports to it
    std::unique_ptr<WriteJob> job_;
};

}  // namespace zantor
