// The whole write sequence of one job, from the checks that need no chip to
// the last page. Runs in the job's thread; reports only through `reporter`.
#pragma once

#include "JobReporter.h"
#include "TComport.h"

#include <cstdint>
#include <string>

namespace zantor {

struct JobFiles {
    std::string srecPath;
    std::string bootProgramPath;  // empty for devices that need none
};

struct PortChoice {
    std::string name;
    int32_t openRate = 0;
};

// The S-record file and the boot program are read before the port is
// opened, so a job that cannot succeed never sends the chip a byte. `port`
// comes closed and is left as the sequence ended it; the caller closes it.
void RunWriteSequence(const std::string& device, const JobFiles& files, const PortChoice& portChoice,
                      TComport& port, JobReporter& reporter);

}  // namespace zantor
