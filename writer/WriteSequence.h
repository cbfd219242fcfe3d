// The whole write sequence of one job, from the checks that need no chip to
// the last page. Runs in the job's thread; reports only through `reporter`.
#pragma once

#include "DeviceTable.h"
#include "JobReporter.h"
#include "ModemSequence.h"
#include "SerialPort.h"
#include "VerifyMode.h"
#include "WriteData.h"

#include <optional>
#include <string>

namespace zantor {

struct JobFiles {
    std::string programPath;  // S-records, Intel HEX, ELF or, with binaryAddress, a raw binary
    std::string bootProgramPath;  // empty for devices that need none
    std::optional<uint32_t> binaryAddress{};
};

// The program file and the boot program are read before the port is
// opened, so a job that cannot succeed never sends the chip a byte. `port`
// comes closed and is left as the sequence ended it; the caller closes it.
// `verify` is left unused by a family that cannot read back.
JobResult RunWriteSequence(const DeviceRow& device, const JobFiles& files, const std::string& portName,
                           SerialPort& port, JobReporter& reporter, VerifyMode verify = VerifyMode::None,
                           const ModemSequences& lines = {});

// The part of the sequence that needs no chip: loads the program file into
// `data` (in any state) and reads the boot program the device's family
// needs. Empty when both are good, else the status that ends the job; the
// reasons go to `reporter` as diagnostics.
std::optional<JobResult> LoadWriteData(const DeviceRow& device, const JobFiles& files, JobReporter& reporter,
                                       WriteData& data);

// The rest of the sequence, with data that LoadWriteData accepted: opens the
// port and writes. `data` is only read, so several jobs may share it.
// `lines.before` runs once the port is open, before the first byte; a port
// without DTR/RTS refuses any sequence before that byte. `lines.after` runs
// once the write has ended, failed or not, unless the job was stopped.
JobResult WriteToChip(const DeviceRow& device, const WriteData& data, const std::string& portName,
                      SerialPort& port, JobReporter& reporter, VerifyMode verify = VerifyMode::None,
                      const ModemSequences& lines = {});

}  // namespace zantor
