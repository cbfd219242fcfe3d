// Every text a write job puts into the status line.
#pragma once

#include <string>

namespace zantor {

enum class Status {
    SerialPortChecking,
    IgnoreCpuType,
    SerialPortError,
    FlashErasing,
    FlashEraseComplete,
    QueryDeviceError,
    SelectDeviceError,
    QueryClockError,
    SelectClockError,
    SetRateError,
    SetRateClockError,
    QueryAreaError,
    QueryPageSizeError,
    WritingProgramLoading,
    FlushEraseError,
    WritingProgramTransferError,
    Writing,
    // After the last frame: the chip says what its flash holds.
    Verifying,
    VerifyError,
    IgnoreFileFormat,
    FileOpenError,
    FileReadError,
    WriteDataFailed,
    WriteDataSuccessed,
    // The front end's own text, for a boot program file that is not there
    // (or, seen by the job, cannot be read).
    BootProgramMissing,
    // The front end's own text, for an H8/3069F named with a clock it
    // refuses: the clock is the user's own, and the fault is in it.
    ClockRefused,
    // A chip that says what it is: the file has data outside its user areas.
    FileOutsideFlash,
};

// No default branch: the compiler names a status without a text.
constexpr const char* StatusText(Status status) {
    switch (status) {
    case Status::SerialPortChecking: return "Serial port checking.....";
    case Status::IgnoreCpuType: return "Ignore CPU Type!";
    case Status::SerialPortError: return "Serial port error!";
    case Status::FlashErasing: return "Flash erasing.....";
    case Status::FlashEraseComplete: return "Flash erase complete";
    case Status::QueryDeviceError: return "Query device error!";
    case Status::SelectDeviceError: return "Select device error!";
    case Status::QueryClockError: return "Query clock error!";
    case Status::SelectClockError: return "Select clock error!";
    case Status::SetRateError: return "Set rate error!";
    case Status::SetRateClockError: return "Set rate clock error!";
    case Status::QueryAreaError: return "Query area error!";
    case Status::QueryPageSizeError: return "Query page size error!";
    case Status::WritingProgramLoading: return "Writing program loading.....";
    case Status::FlushEraseError: return "Flush erase error!";
    case Status::WritingProgramTransferError: return "Writing program transfer error!";
    case Status::Writing: return "Writing.....";
    case Status::Verifying: return "Verifying.....";
    case Status::VerifyError: return "Verify error!";
    case Status::IgnoreFileFormat: return "Ignore file format!";
    case Status::FileOpenError: return "File open error!";
    case Status::FileReadError: return "File read error!";
    case Status::WriteDataFailed: return "Write data failed!";
    case Status::WriteDataSuccessed: return "Write data successed.";
    case Status::BootProgramMissing: return "Flush writing file is not found!";
    case Status::ClockRefused: return "Clock frequency error!";
    case Status::FileOutsideFlash: return "File outside the flash!";
    }
    return "";
}

// How a stage of the job ended. A failure carries its status and, for a page
// the chip answered wrongly, a suffix such as "[69]".
struct StageResult {
    bool ok = true;
    Status failure = Status::WriteDataFailed;
    std::string suffix;

    static StageResult Ok() { return {}; }
    static StageResult Fail(Status status, std::string suffix = {}) {
        return {false, status, std::move(suffix)};
    }
    std::string Text() const { return StatusText(failure) + suffix; }
};

// How a whole job ended: "Write data successed.", or the text of the stage
// that failed with its suffix.
struct JobResult {
    Status status = Status::WriteDataFailed;
    std::string suffix;
    // The --after sequence did not run to its end: the flash may be right,
    // but the board was not left as asked (its new program may not run).
    bool afterSequenceFailed = false;

    bool Written() const { return status == Status::WriteDataSuccessed; }
    bool Succeeded() const { return Written() && !afterSequenceFailed; }
    std::string Text() const { return StatusText(status) + suffix; }
};

}  // namespace zantor
