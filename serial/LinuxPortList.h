// The Linux lister on any sysfs and /dev tree, so that a test can lay out its
// own machine.
#pragma once

#include "PortList.h"

#include <string>
#include <vector>

namespace zantor {

// `sysRoot` holds class/tty and devices (normally "/sys"), `devRoot` the
// device nodes and serial/by-id (normally "/dev"). Throws PortListError when
// `sysRoot`/class/tty cannot be read.
std::vector<PortInfo> ListSerialPortsUnder(const std::string& sysRoot, const std::string& devRoot);

}  // namespace zantor
