// The serial ports of a Windows machine: the registry's SERIALCOMM list says
// which COM ports exist now; SetupAPI says what each one is.
#include "PortList.h"
#include "WindowsText.h"

#include <windows.h>

#include <devguid.h>
#include <setupapi.h>

#include <map>
#include <regex>

namespace zantor {

namespace {

std::string ReadString(HKEY key, const wchar_t* name) {
    wchar_t value[256]{};
    DWORD size = sizeof value - sizeof(wchar_t);
    DWORD type = 0;
    if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(value), &size) != ERROR_SUCCESS ||
        type != REG_SZ)
        return {};
    return Narrow(value);
}

std::string DeviceProperty(HDEVINFO set, SP_DEVINFO_DATA& device, DWORD property) {
    wchar_t value[512]{};
    DWORD type = 0;
    if (!SetupDiGetDeviceRegistryPropertyW(set, &device, property, &type, reinterpret_cast<BYTE*>(value),
                                           sizeof value - sizeof(wchar_t), nullptr))
        return {};
    return Narrow(value);  // the first string of a REG_MULTI_SZ
}

// What SetupAPI knows of each port, by its COM name.
std::map<std::string, PortInfo> DescribedPorts() {
    std::map<std::string, PortInfo> ports;
    const HDEVINFO set = SetupDiGetClassDevsW(&GUID_DEVCLASS_PORTS, nullptr, nullptr, DIGCF_PRESENT);
    if (set == INVALID_HANDLE_VALUE) return ports;
    SP_DEVINFO_DATA device{};
    device.cbSize = sizeof device;
    for (DWORD index = 0; SetupDiEnumDeviceInfo(set, index, &device); ++index) {
        const HKEY key = SetupDiOpenDevRegKey(set, &device, DICS_FLAG_GLOBAL, 0, DIREG_DEV, KEY_READ);
        if (key == INVALID_HANDLE_VALUE) continue;
        const std::string name = ReadString(key, L"PortName");
        RegCloseKey(key);
        if (name.empty()) continue;
        PortInfo port;
        port.path = name;
        port.description = DeviceProperty(set, device, SPDRP_FRIENDLYNAME);
        port.maker = DeviceProperty(set, device, SPDRP_MFG);
        port.driver = DeviceProperty(set, device, SPDRP_SERVICE);
        // "USB\VID_0403&PID_6001&REV_0600" or "FTDIBUS\VID_0403+PID_6001+A50285BIA\0000"
        const std::string hardware = DeviceProperty(set, device, SPDRP_HARDWAREID);
        std::smatch match;
        static const std::regex ids("VID_([0-9A-Fa-f]{4}).PID_([0-9A-Fa-f]{4})(?:\\+([^\\\\]+))?");
        if (std::regex_search(hardware, match, ids)) {
            port.vendorId = match[1].str();
            port.productId = match[2].str();
            if (match[3].matched) port.serial = match[3].str();
        }
        wchar_t instance[512]{};
        if (port.serial.empty() && hardware.rfind("USB\\", 0) == 0 &&
            SetupDiGetDeviceInstanceIdW(set, &device, instance, 511, nullptr)) {
            // USB\VID_xxxx&PID_xxxx\SERIAL; an '&' there is Windows' own made-up id.
            const std::string id = Narrow(instance);
            const std::string last = id.substr(id.find_last_of('\\') + 1);
            if (last.find('&') == std::string::npos) port.serial = last;
        }
        ports[name] = port;
    }
    SetupDiDestroyDeviceInfoList(set);
    return ports;
}

}  // namespace

std::vector<PortInfo> ListSerialPorts() {
    std::vector<PortInfo> ports;
    HKEY key = nullptr;
    const LONG opened = RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"HARDWARE\\DEVICEMAP\\SERIALCOMM", 0, KEY_READ, &key);
    // No such key: no serial port is there now.
    if (opened == ERROR_FILE_NOT_FOUND) return ports;
    if (opened != ERROR_SUCCESS)
        throw PortListError("cannot read HKLM\\HARDWARE\\DEVICEMAP\\SERIALCOMM: " +
                            SystemErrorText(static_cast<unsigned long>(opened)));
    const auto described = DescribedPorts();
    for (DWORD index = 0;; ++index) {
        wchar_t device[256];
        DWORD deviceLength = 255;
        wchar_t name[64]{};
        DWORD nameSize = sizeof name - sizeof(wchar_t);
        DWORD type = 0;
        const LONG rc = RegEnumValueW(key, index, device, &deviceLength, nullptr, &type,
                                      reinterpret_cast<BYTE*>(name), &nameSize);
        if (rc == ERROR_NO_MORE_ITEMS) break;
        if (rc != ERROR_SUCCESS || type != REG_SZ) continue;
        const std::string path = Narrow(name);
        const auto found = described.find(path);
        PortInfo port = found != described.end() ? found->second : PortInfo{};
        port.path = path;
        if (port.description.empty()) port.description = "serial port (" + Narrow(device) + ")";
        ports.push_back(port);
    }
    RegCloseKey(key);
    SortPortsNaturally(ports);
    return ports;
}

}  // namespace zantor
