// The settings file: the last port name and device name, kept from one run
// to the next. Plain C++ so that every front end shares it.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace zantor {

inline constexpr const char* kSettingsFileName = "zantor.ini";
// Written beside the programs by the install step (`cmake --install`, and so
// the Debian package): such a copy is shared by every user of the machine.
inline constexpr const char* kInstalledMarkerName = "zantor.installed";
// What a new settings file holds.
inline constexpr const char* kDefaultPort = "com1";
inline constexpr const char* kDefaultDevice = "H8/3052F";
// The device box's text until a settings line fills it.
inline constexpr const char* kUnsetDevice = "Select";

struct PortAndDevice {
    std::string port;
    std::string device;
    // The windows' "Verify after writing" (the chip's sum check), kept in a
    // section after the two that older readers pass over; written only when on.
    bool verify = false;
    // The windows' DTR/RTS reset choice, as "before,after" recipe names
    // ("reset-into-boot,run"); empty: none. Its own section after the verify
    // one, written only when chosen.
    std::string reset{};
    // The windows' report file: a JSON line per job appended there. Its own
    // section after the reset one, written only when named.
    std::string report{};
};

// Which headers a load met; a value whose header is missing is left as it was.
struct SettingsFound {
    bool port = false;
    bool device = false;
    bool verify = false;
    bool reset = false;
    bool report = false;
};

// A failed open, read, write or close, with the operating system's reason.
class SettingsFileError : public std::runtime_error {
public:
    SettingsFileError(const std::string& action, const std::string& path, int errorCode);
    // A file that has no place to live at all; `why` names it.
    SettingsFileError(const std::string& why, const std::string& path);
    int ErrorCode() const { return errorCode_; }
    const std::string& Path() const { return path_; }

private:
    int errorCode_;
    std::string path_;
};

// `folder` ends with the separator.
std::string SettingsPath(const std::string& folder);

// Where the file is read and written. An installed copy (the install step's
// marker beside it) keeps it per user, always: in the user's configuration
// folder under "zantor/"; without such a folder it throws SettingsFileError.
// A copy run where it was unpacked or built keeps it beside the executable
// when it is there or that folder is writable, else per user too. The second
// form takes the configuration folder as given, for tests.
std::string SettingsPathFor(const std::string& executableFolder);
std::string SettingsPathFor(const std::string& executableFolder, const std::string& configFolder);

// True when the install step put this copy into `executableFolder`.
bool IsInstalledCopy(const std::string& executableFolder);

// The port and device a job uses when none are given, and the window shows
// at start: the file's values over ("com1", "Select"); ("com1", "H8/3052F")
// when there is no file. Blanks after the device name are no part of it.
// `deviceNamed`, when given, is set false for a file without a device line
// or with an empty one. Throws SettingsFileError.
PortAndDevice ResolvePortAndDevice(const std::string& path, bool* deviceNamed = nullptr);

// True when `path` names an existing regular file; a folder does not count.
bool SettingsFileExists(const std::string& path);

// Makes the folder `path` lies in, for a program that writes the file.
void MakeSettingsFolder(const std::string& path);

// Writes `defaults` only when no file exists at `path`. True when it wrote.
bool CreateDefaultSettings(const std::string& path, const PortAndDevice& defaults);

// A window's start: makes the folder, writes ("com1", "H8/3052F") when there
// is no file yet, and gives the port and device to show. Throws
// SettingsFileError.
PortAndDevice PrepareWindowSettings(const std::string& path);

// Applies the values found in the file onto `values`; never rewrites the file.
SettingsFound LoadSettings(const std::string& path, PortAndDevice& values);

// Replaces the file with the four lines for `values`, the verify section's
// two when it is on, and the reset section's two when one is chosen.
void SaveSettings(const std::string& path, const PortAndDevice& values);

// The reading rules on bytes already in memory.
SettingsFound ParseSettings(std::string_view bytes, PortAndDevice& values);
// The bytes that SaveSettings writes.
std::string FormatSettings(const PortAndDevice& values);

}  // namespace zantor
