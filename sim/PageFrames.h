// 256-byte page frames, as the classic boot program and the SH/7706A monitor
// take them: page number, data, then echo and status back.
#pragma once

#include "Faults.h"
#include "FlashImage.h"
#include "HostLine.h"

namespace zantor::sim {

// Serves page frames until the host closes the line.
void ServePageFrames(HostLine& line, FlashImage& image, const Faults& faults);

}  // namespace zantor::sim
