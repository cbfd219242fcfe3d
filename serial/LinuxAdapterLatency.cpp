#include "AdapterLatency.h"

#include <climits>
#include <cstdlib>
#include <fstream>

namespace zantor {

const char* const kLatencyUdevRule =
    "ACTION==\"add\", SUBSYSTEM==\"usb-serial\", DRIVERS==\"ftdi_sio\", ATTR{latency_timer}=\"1\"";

int SysfsLatencyTimer(const std::string& devicePath, const std::string& sysRoot, std::string& setting) {
    char resolved[PATH_MAX];
    const std::string node = realpath(devicePath.c_str(), resolved) ? resolved : devicePath;
    const std::string name = node.substr(node.find_last_of('/') + 1);
    if (name.empty()) return -1;
    const std::string file = sysRoot + "/class/tty/" + name + "/device/latency_timer";
    std::ifstream in(file);
    int ms = -1;
    if (!(in >> ms) || ms < 0) return -1;
    setting = file;
    return ms;
}

}  // namespace zantor
