#include "AdapterLatency.h"
#include "WindowsText.h"

#include <windows.h>

namespace zantor {

namespace {

constexpr const wchar_t* kFtdiDevices = L"SYSTEM\\CurrentControlSet\\Enum\\FTDIBUS";

// "VID_0403+PID_6001+A50285BIA\0000\Device Parameters" under kFtdiDevices.
std::wstring ParametersOf(HKEY devices, const std::wstring& device) {
    HKEY key = nullptr;
    std::wstring found;
    if (RegOpenKeyExW(devices, device.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return found;
    wchar_t instance[256];
    DWORD length = 255;
    if (RegEnumKeyExW(key, 0, instance, &length, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS)
        found = device + L"\\" + instance + L"\\Device Parameters";
    RegCloseKey(key);
    return found;
}

}  // namespace

int RegistryLatencyTimer(const std::string& comName, std::string& setting) {
    HKEY devices = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kFtdiDevices, 0, KEY_READ, &devices) != ERROR_SUCCESS) return -1;
    int ms = -1;
    for (DWORD index = 0; ms < 0; ++index) {
        wchar_t device[256];
        DWORD length = 255;
        if (RegEnumKeyExW(devices, index, device, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
        const std::wstring parameters = ParametersOf(devices, device);
        HKEY key = nullptr;
        if (parameters.empty() || RegOpenKeyExW(devices, parameters.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
            continue;
        wchar_t port[64]{};
        DWORD size = sizeof port - sizeof(wchar_t);
        DWORD type = 0;
        DWORD timer = 0;
        DWORD timerSize = sizeof timer;
        if (RegQueryValueExW(key, L"PortName", nullptr, &type, reinterpret_cast<BYTE*>(port), &size) ==
                ERROR_SUCCESS &&
            type == REG_SZ && _wcsicmp(port, Widen(comName).c_str()) == 0 &&
            RegQueryValueExW(key, L"LatencyTimer", nullptr, &type, reinterpret_cast<BYTE*>(&timer), &timerSize) ==
                ERROR_SUCCESS &&
            type == REG_DWORD) {
            ms = static_cast<int>(timer);
            setting = "HKLM\\" + Narrow(kFtdiDevices) + "\\" + Narrow(parameters) + "\\LatencyTimer";
        }
        RegCloseKey(key);
    }
    RegCloseKey(devices);
    return ms;
}

}  // namespace zantor
