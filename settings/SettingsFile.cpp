#include "SettingsFile.h"

#include "Platform.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>

namespace zantor {

namespace {

constexpr const char* kPortHeader = "[Port]";
constexpr const char* kDeviceHeader = "[Processor]";
constexpr const char* kVerifyHeader = "[Verify]";
constexpr const char* kVerifyOn = "sum";
constexpr const char* kResetHeader = "[Reset]";
constexpr const char* kReportHeader = "[Report]";
constexpr char kEndOfFile = 0x1A;  // old DOS editors end text files with it
constexpr const char* kLineBreak = "\r\n";

constexpr const char* kConfigSubfolder = "zantor";

using File = std::unique_ptr<std::FILE, int (*)(std::FILE*)>;

// Closing can report a late write failure, so it is checked, not left to the
// destructor.
void Close(File& file, const std::string& path) {
    if (std::fclose(file.release()) != 0) throw SettingsFileError("Cannot close", path, errno);
}

class LineReader {
public:
    explicit LineReader(std::string_view bytes) : bytes_(bytes.substr(0, bytes.find(kEndOfFile))) {}

    bool AtEnd() const { return pos_ >= bytes_.size(); }

    // Past the end this gives an empty line, which is how a header on the last
    // line comes to set an empty value.
    std::string ReadLine() {
        std::string line;
        while (pos_ < bytes_.size()) {
            char c = bytes_[pos_++];
            if (c == '\n') break;
            // Before a line feed it is part of the break; alone it is dropped.
            if (c != '\r') line.push_back(c);
        }
        return line;
    }

private:
    std::string_view bytes_;
    std::size_t pos_ = 0;
};

std::string ReadWholeFile(const std::string& path) {
    File file(OpenFile(path, "rb"), std::fclose);
    if (!file) throw SettingsFileError("Cannot open", path, errno);
    std::string bytes;
    char chunk[4096];
    for (;;) {
        const std::size_t got = std::fread(chunk, 1, sizeof chunk, file.get());
        if (std::ferror(file.get())) throw SettingsFileError("Cannot read", path, errno);
        bytes.append(chunk, got);
        if (got == 0 || std::memchr(chunk, kEndOfFile, got)) break;
    }
    Close(file, path);
    return bytes;
}

void WriteWholeFile(const std::string& path, const std::string& bytes) {
    File file(OpenFile(path, "wb"), std::fclose);
    if (!file) throw SettingsFileError("Cannot create", path, errno);
    if (std::fwrite(bytes.data(), 1, bytes.size(), file.get()) != bytes.size())
        throw SettingsFileError("Cannot write", path, errno);
    Close(file, path);
}

}  // namespace

SettingsFileError::SettingsFileError(const std::string& action, const std::string& path, int errorCode)
    : std::runtime_error(action + " \"" + path + "\": " + std::strerror(errorCode)),
      errorCode_(errorCode),
      path_(path) {}

SettingsFileError::SettingsFileError(const std::string& why, const std::string& path)
    : std::runtime_error(why), errorCode_(0), path_(path) {}

std::string SettingsPath(const std::string& folder) { return folder + kSettingsFileName; }

bool IsInstalledCopy(const std::string& executableFolder) {
    return KindOf(executableFolder + kInstalledMarkerName) == FileKind::Regular;
}

std::string SettingsPathFor(const std::string& executableFolder, const std::string& configFolder) {
    const std::string beside = SettingsPath(executableFolder);
    const std::string perUser = configFolder + kConfigSubfolder + "/" + kSettingsFileName;
    // A shared copy never reads nor writes beside itself: a file there (root's,
    // say) would become every user's.
    if (IsInstalledCopy(executableFolder)) {
        if (configFolder.empty())
            throw SettingsFileError(std::string("No place for ") + kSettingsFileName +
                                        ": no configuration folder (HOME and XDG_CONFIG_HOME are unset)",
                                    std::string(kSettingsFileName));
        return perUser;
    }
    if (SettingsFileExists(beside) || IsWritableFolder(executableFolder) || configFolder.empty()) return beside;
    return perUser;
}

std::string SettingsPathFor(const std::string& executableFolder) {
    return SettingsPathFor(executableFolder, UserConfigFolder());
}

bool SettingsFileExists(const std::string& path) { return KindOf(path) == FileKind::Regular; }

PortAndDevice ResolvePortAndDevice(const std::string& path, bool* deviceNamed) {
    if (deviceNamed) *deviceNamed = true;
    if (!SettingsFileExists(path)) return {kDefaultPort, kDefaultDevice};
    PortAndDevice values{kDefaultPort, kUnsetDevice};
    const SettingsFound found = LoadSettings(path, values);
    if (deviceNamed) *deviceNamed = found.device && !values.device.empty();
    return values;
}

void MakeSettingsFolder(const std::string& path) {
    // A failure shows when the file is written, with the system's reason.
    std::error_code ignored;
    const std::u8string utf8(path.begin(), path.end());
    std::filesystem::create_directories(std::filesystem::path(utf8).parent_path(), ignored);
}

bool CreateDefaultSettings(const std::string& path, const PortAndDevice& defaults) {
    if (SettingsFileExists(path)) return false;
    WriteWholeFile(path, FormatSettings(defaults));
    return true;
}

PortAndDevice PrepareWindowSettings(const std::string& path) {
    MakeSettingsFolder(path);
    CreateDefaultSettings(path, {kDefaultPort, kDefaultDevice});
    return ResolvePortAndDevice(path);
}

SettingsFound LoadSettings(const std::string& path, PortAndDevice& values) {
    return ParseSettings(ReadWholeFile(path), values);
}

void SaveSettings(const std::string& path, const PortAndDevice& values) {
    WriteWholeFile(path, FormatSettings(values));
}

SettingsFound ParseSettings(std::string_view bytes, PortAndDevice& values) {
    SettingsFound found;
    LineReader reader(bytes);
    while (!reader.AtEnd()) {
        std::string line = reader.ReadLine();
        // A port value may itself be the device header, so the same line is
        // tested again; a device value is tested against nothing.
        if (line == kPortHeader) {
            line = reader.ReadLine();
            values.port = line;
            found.port = true;
            if (line != kDeviceHeader) continue;
        }
        if (line == kDeviceHeader) {
            line = reader.ReadLine();
            // An editor's trailing blank does not make another device.
            values.device = line.substr(0, line.find_last_not_of(" \t") + 1);
            found.device = true;
            continue;
        }
        // Anything but "sum" is off: a choice never turns on by accident.
        if (line == kVerifyHeader) {
            values.verify = reader.ReadLine() == kVerifyOn;
            found.verify = true;
        }
        // Taken as written; a front end that knows no such choice uses none.
        if (line == kResetHeader) {
            line = reader.ReadLine();
            values.reset = line.substr(0, line.find_last_not_of(" \t") + 1);
            found.reset = true;
        }
        if (line == kReportHeader) {
            line = reader.ReadLine();
            values.report = line.substr(0, line.find_last_not_of(" \t") + 1);
            found.report = true;
        }
    }
    return found;
}

std::string FormatSettings(const PortAndDevice& values) {
    std::string bytes;
    bytes += std::string(kPortHeader) + kLineBreak;
    bytes += values.port + kLineBreak;
    bytes += std::string(kDeviceHeader) + kLineBreak;
    bytes += values.device + kLineBreak;
    if (values.verify) bytes += std::string(kVerifyHeader) + kLineBreak + kVerifyOn + kLineBreak;
    if (!values.reset.empty()) bytes += std::string(kResetHeader) + kLineBreak + values.reset + kLineBreak;
    if (!values.report.empty()) bytes += std::string(kReportHeader) + kLineBreak + values.report + kLineBreak;
    return bytes;
}

}  // namespace zantor
