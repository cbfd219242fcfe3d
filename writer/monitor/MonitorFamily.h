// Monitor mode (SH/7706A): a monitor on the board erases the flash on
// command, then takes the classic page frames.
#pragma once

#include "DeviceTable.h"
#include "ProtocolFamily.h"

namespace zantor {

extern const ProtocolFamily kMonitorFamily;

// The monitor check and the flash erase with progress.
StageResult EnterMonitorMode(SerialPort& port, JobReporter& reporter);

}  // namespace zantor
