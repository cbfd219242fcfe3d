// A USB serial adapter passes received bytes on in packets and holds a
// partial one until its latency timer runs out (16 ms by default for FTDI):
// every answer that ends in a partial packet is taken that much later.
#pragma once

#include <string>

namespace zantor {

// The latency timer in ms of the adapter behind `devicePath` (a by-id link is
// followed), read under `sysRoot` (normally "/sys"); -1 when the port has
// none. `setting` gets the file it was read from.
int SysfsLatencyTimer(const std::string& devicePath, const std::string& sysRoot, std::string& setting);

// The udev rule that keeps FTDI adapters at 1 ms.
extern const char* const kLatencyUdevRule;

// Windows: the LatencyTimer of the FTDI adapter that serves `comName`
// ("COM7") from the registry's Device Parameters; -1 when none does.
// `setting` gets the key it was read from.
int RegistryLatencyTimer(const std::string& comName, std::string& setting);

}  // namespace zantor
