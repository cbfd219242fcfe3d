// The whole write sequence of one job, from the checks that need no chip to
// the last page. Runs in the job's thread; reports only through `reporter`.
#pragma once

#include "DeviceTable.h"
#include "JobReporter.h"
#include "SerialPort.h"

#include <string>

namespace zantor {

struct JobFiles {
    std::string srecPath;
    std::string bootProgramPath;  // empty for devices that need none
};

// The S-record file and the boot program are read before the port is
// opened, so a job that cannot succeed never sends the chip a byte. `port`
// comes closed and is left as the sequence ended it; the caller closes it.
JobResult RunWriteSequence(const DeviceRow& device, const JobFiles& files, const std::string& portName,
                           SerialPort& port, JobReporter& reporter);

}  // namespace zantor
