#include "SettingsFile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zantor {

namespace {

constexpr const char* kPortHeader = "[Port]";
constexpr const char* kDeviceHeader = "[Processor]";
constexpr char kEndOfFile = 0x1A;  // old DOS editors end text files with it
constexpr const char* kLineBreak = "\r\n";

class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    ~FileDescriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    int Get() const { return fd_; }
    // Closing can report a late write failure, so it is checked, not left to the destructor.
    int Release() {
        int fd = fd_;
        fd_ = -1;
        return fd;
    }

private:
    int fd_;
};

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
    FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (file.Get() < 0) throw SettingsFileError("Cannot open", path, errno);
    std::string bytes;
    char chunk[4096];
    for (;;) {
        ssize_t got = ::read(file.Get(), chunk, sizeof chunk);
        if (got < 0) {
            if (errno == EINTR) continue;
            throw SettingsFileError("Cannot read", path, errno);
        }
        if (got == 0) break;
        bytes.append(chunk, static_cast<std::size_t>(got));
        if (std::memchr(chunk, kEndOfFile, static_cast<std::size_t>(got))) break;
    }
    if (::close(file.Release()) != 0) throw SettingsFileError("Cannot close", path, errno);
    return bytes;
}

void WriteWholeFile(const std::string& path, const std::string& bytes) {
    FileDescriptor file(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    if (file.Get() < 0) throw SettingsFileError("Cannot create", path, errno);
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t put = ::write(file.Get(), bytes.data() + done, bytes.size() - done);
        if (put < 0) {
            if (errno == EINTR) continue;
            throw SettingsFileError("Cannot write", path, errno);
        }
        done += static_cast<std::size_t>(put);
    }
    if (::close(file.Release()) != 0) throw SettingsFileError("Cannot close", path, errno);
}

}  // namespace

SettingsFileError::SettingsFileError(const std::string& action, const std::string& path, int errorCode)
    : std::runtime_error(action + " \"" + path + "\": " + std::strerror(errorCode)),
      errorCode_(errorCode),
      path_(path) {}

std::string SettingsPath(const std::string& folder) { return folder + kSettingsFileName; }

bool SettingsFileExists(const std::string& path) {
    struct stat info {};
    return !path.empty() && ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool CreateDefaultSettings(const std::string& path, const PortAndDevice& defaults) {
    if (SettingsFileExists(path)) return false;
    WriteWholeFile(path, FormatSettings(defaults));
    return true;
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
        }
        if (line == kDeviceHeader) {
            line = reader.ReadLine();
            values.device = line;
            found.device = true;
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
    return bytes;
}

}  // namespace zantor
