// Win32 back end of the platform seam.
#include "InterruptWatch.h"
#include "Platform.h"
#include "WindowsText.h"

#include <windows.h>

#include <cctype>
#include <cerrno>
#include <fcntl.h>
#include <cstring>
#include <io.h>
#include <shellapi.h>
#include <shlobj.h>
#include <sys/stat.h>

namespace zantor {

// The first call measures and the second fills. The byte count is passed, so no terminator is
// counted in: the two UTF-8 bytes of é become a string of length 1. Empty text returns early
// because the conversion treats a length of 0 as an error.
std::wstring Widen(const std::string& utf8) {
    if (utf8.empty()) return {};
    const int length = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), length);
    return wide;
}

std::string Narrow(const std::wstring& utf16) {
    if (utf16.empty()) return {};
    const int length = WideCharToMultiByte(CP_UTF8, 0, utf16.data(), static_cast<int>(utf16.size()), nullptr, 0,
                                           nullptr, nullptr);
    std::string narrow(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, utf16.data(), static_cast<int>(utf16.size()), narrow.data(), length, nullptr,
                        nullptr);
    return narrow;
}

std::string SystemErrorText(unsigned long code) {
    wchar_t* text = nullptr;
    // The system allocates the text, so LocalFree must release it once it is copied. Inserts are
    // left alone because no arguments are passed for them.
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code,
        0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::wstring message = length && text ? std::wstring(text, length) : std::wstring();
    if (text) LocalFree(text);
    // "Access is denied." and its line break shrink to "Access is denied", which fits into a
    // longer message.
    while (!message.empty() && (message.back() == L'\n' || message.back() == L'\r' || message.back() == L'.'))
        message.pop_back();
    if (message.empty()) return "Windows error " + std::to_string(code);
    return Narrow(message);
}

std::string ExecutableFolder() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        // A buffer that is too small is filled to its end and its size returned, so a smaller
        // length alone means a whole path. The tries go 260, 520, 1040 and on to 33280, where a
        // path still cut gives up.
        const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0) return ".\\";
        if (length < path.size()) {
            path.resize(length);
            break;
        }
        // Long paths (\\?\...) exceed MAX_PATH; 32767 is the system's own bound.
        if (path.size() >= 32768) return ".\\";
        path.resize(path.size() * 2);
    }
    return Narrow(path.substr(0, path.find_last_of(L"\\/") + 1));
}

FileKind KindOf(const std::string& path) {
    if (path.empty()) return FileKind::Missing;
    const DWORD attributes = GetFileAttributesW(Widen(path).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return FileKind::Missing;
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) return FileKind::Folder;
    if (attributes & FILE_ATTRIBUTE_DEVICE) return FileKind::Other;
    return FileKind::Regular;
}

bool IsWritableFolder(const std::string& folder) {
    if (KindOf(folder) != FileKind::Folder) return false;
    // Access rights on Windows are ACLs that no attribute shows: try it.
    std::wstring probe = Widen(folder);
    if (!probe.empty() && probe.back() != L'\\' && probe.back() != L'/') probe += L'\\';
    probe += L"zantor-write-probe-" + std::to_wstring(GetCurrentProcessId()) + L".tmp";
    // CREATE_NEW fails rather than touch a file that exists, and closing the handle deletes the
    // probe. The process id in the name keeps two running programs apart.
    const HANDLE file = CreateFileW(probe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    CloseHandle(file);
    return true;
}

std::string UserConfigFolder() {
    wchar_t* folder = nullptr;
    std::string result;
    if (SHGetKnownFolderPath(FOLDERID_RoamingAppData, 0, nullptr, &folder) == S_OK && folder)
        result = Narrow(folder) + "\\";
    // Must be called after a failure too; a null pointer is allowed.
    CoTaskMemFree(folder);
    return result;
}

std::vector<std::string> ProgramArguments(int argc, char** argv) {
    // argv comes in the ANSI code page, which cannot carry every file name.
    int count = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!wide) return {argv + (argc > 0 ? 1 : 0), argv + argc};
    std::vector<std::string> arguments;
    for (int i = 1; i < count; ++i) arguments.push_back(Narrow(wide[i]));
    LocalFree(wide);
    // UTF-8 on the console too, for the file names the program prints.
    SetConsoleOutputCP(CP_UTF8);
    return arguments;
}

std::FILE* OpenFile(const std::string& path, const char* mode) {
    return _wfopen(Widen(path).c_str(), Widen(mode).c_str());
}

std::string HostName() {
    wchar_t name[MAX_COMPUTERNAME_LENGTH + 1] = {};
    DWORD size = MAX_COMPUTERNAME_LENGTH + 1;
    if (!GetComputerNameW(name, &size)) return {};
    // The call has replaced size, the room given, by the length of the name without its
    // terminator.
    return Narrow(std::wstring(name, size));
}

bool AppendWholeLine(const std::string& path, const std::string& line, std::string& error) {
    // FILE_APPEND_DATA alone: every write lands at the end, as with O_APPEND.
    const HANDLE file = CreateFileW(Widen(path).c_str(), FILE_APPEND_DATA | SYNCHRONIZE,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        error = path + ": cannot be opened to append (error " + std::to_string(GetLastError()) + ")";
        return false;
    }
    DWORD written = 0;
    // A write may succeed and still be short, so the count is compared too. A short write is not
    // continued, which could split the line around another program's.
    const bool whole = WriteFile(file, line.data(), static_cast<DWORD>(line.size()), &written, nullptr) &&
                       written == line.size();
    const bool flushed = whole && FlushFileBuffers(file);
    // Read before CloseHandle, which may set a code of its own.
    const DWORD code = GetLastError();
    CloseHandle(file);
    if (!whole || !flushed) {
        error = path + (whole ? ": the record could not be flushed to the disk" : ": the record was not written whole") +
                " (error " + std::to_string(code) + ")";
        return false;
    }
    return true;
}

std::FILE* OpenRegularFile(const std::string& path, std::string& error) {
    if (KindOf(path) == FileKind::Folder) {
        error = "is a folder";
        return nullptr;
    }
    std::FILE* file = OpenFile(path, "rb");
    if (!file) {
        error = std::string("cannot be opened: ") + std::strerror(errno);
        return nullptr;
    }
    // NUL, CON and pipes open as files do; only their kind tells them apart.
    struct _stat64 info {};
    if (_fstat64(_fileno(file), &info) != 0 || (info.st_mode & _S_IFMT) != _S_IFREG) {
        std::fclose(file);
        error = "is a device or a pipe, not a regular file";
        return nullptr;
    }
    return file;
}

namespace {

// CON, NUL, COM1 ... name devices in every folder and with any extension;
// opening one may already act on it (a port raises its lines).
bool IsDeviceName(const std::string& path) {
    if (path.rfind("\\\\.\\", 0) == 0 || path.rfind("//./", 0) == 0) return true;
    // Keeps what follows the last separator or colon, then drops the extension, trailing blanks
    // and case: C:\logs\com3.txt becomes com3.txt, com3 and at last COM3, a device.
    std::string base = path.substr(path.find_last_of("\\/:") == std::string::npos ? 0 : path.find_last_of("\\/:") + 1);
    base = base.substr(0, base.find('.'));
    while (!base.empty() && base.back() == ' ') base.pop_back();
    for (char& c : base) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (base == "CON" || base == "NUL" || base == "AUX" || base == "PRN" || base == "CONIN$" || base == "CONOUT$")
        return true;
    // COM1 to COM9 and LPT1 to LPT9 match. COM10 has five characters and counts as a device just
    // with one of the prefixes above.
    return base.size() == 4 && (base.rfind("COM", 0) == 0 || base.rfind("LPT", 0) == 0) && base[3] >= '1' &&
           base[3] <= '9';
}

bool IdentityOf(const std::string& path, BY_HANDLE_FILE_INFORMATION& info) {
    // Access 0 asks for neither reading nor writing, which is enough to query the identity, and
    // FILE_FLAG_BACKUP_SEMANTICS is what lets a folder be opened.
    const HANDLE file = CreateFileW(Widen(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    const bool known = GetFileInformationByHandle(file, &info);
    CloseHandle(file);
    return known;
}

// Brings the spellings of a device to one form for comparison: \\.\com3 and COM3 both give COM3.
std::string DeviceKey(std::string path) {
    for (const char* prefix : {"\\\\.\\", "//./"})
        if (path.rfind(prefix, 0) == 0) path = path.substr(4);
    for (char& c : path) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return path.substr(path.find_last_of("\\/:") == std::string::npos ? 0 : path.find_last_of("\\/:") + 1);
}

}  // namespace

std::FILE* OpenOutputFile(const std::string& path, bool fresh, std::string& error) {
    if (IsDeviceName(path) || KindOf(path) == FileKind::Other) {
        error = "is a device, not a regular file";
        return nullptr;
    }
    if (KindOf(path) == FileKind::Folder) {
        error = "is a folder";
        return nullptr;
    }
    // OPEN_ALWAYS leaves the content of an existing file alone; emptying waits until GetFileType
    // has confirmed a disk file. With FILE_APPEND_DATA and no general write right, writes land at
    // the end.
    const HANDLE handle = CreateFileW(Widen(path).c_str(), fresh ? GENERIC_WRITE : FILE_APPEND_DATA,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        error = SystemErrorText(GetLastError());
        return nullptr;
    }
    if (GetFileType(handle) != FILE_TYPE_DISK) {
        CloseHandle(handle);
        error = "is a device or a pipe, not a regular file";
        return nullptr;
    }
    // A new handle stands at offset 0, so setting the end there empties the file.
    if (fresh && !SetEndOfFile(handle)) {
        error = SystemErrorText(GetLastError());
        CloseHandle(handle);
        return nullptr;
    }
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), fresh ? 0 : _O_APPEND);
    std::FILE* file = fd < 0 ? nullptr : _fdopen(fd, fresh ? "w" : "a");
    if (!file) {
        error = std::strerror(errno);
        // Once made, the descriptor owns the handle and _close releases both, so CloseHandle
        // serves when no descriptor was made. After a successful _fdopen the caller's fclose
        // releases everything.
        if (fd >= 0)
            _close(fd);
        else
            CloseHandle(handle);
    }
    return file;
}

bool SameFile(const std::string& a, const std::string& b) {
    // Devices are compared by name and not opened. A device and a plain file do not count as the
    // same.
    if (IsDeviceName(a) || IsDeviceName(b)) return IsDeviceName(a) && IsDeviceName(b) && DeviceKey(a) == DeviceKey(b);
    BY_HANDLE_FILE_INFORMATION first{}, second{};
    // The index, split into two halves, is unique within one volume, hence the serial number as
    // well. A path that cannot be opened matches nothing.
    return IdentityOf(a, first) && IdentityOf(b, second) &&
           first.dwVolumeSerialNumber == second.dwVolumeSerialNumber &&
           first.nFileIndexHigh == second.nFileIndexHigh && first.nFileIndexLow == second.nFileIndexLow;
}

// Windows has neither SIGPIPE nor descriptors that a later open could take.
void GuardStandardStreams() {}

int StandardStreamAt(const std::string& path) {
    const HANDLE file = CreateFileW(Widen(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) return 0;
    BY_HANDLE_FILE_INFORMATION named{};
    const bool known = GetFileInformationByHandle(file, &named);
    CloseHandle(file);
    if (!known) return 0;
    // The order matters: the position plus one is the stream number returned, 1 for output and 2
    // for errors.
    const DWORD streams[] = {STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
    for (int i = 0; i < 2; ++i) {
        BY_HANDLE_FILE_INFORMATION stream{};
        const HANDLE handle = GetStdHandle(streams[i]);
        if (handle && handle != INVALID_HANDLE_VALUE && GetFileInformationByHandle(handle, &stream) &&
            stream.dwVolumeSerialNumber == named.dwVolumeSerialNumber &&
            stream.nFileIndexHigh == named.nFileIndexHigh && stream.nFileIndexLow == named.nFileIndexLow)
            return i + 1;
    }
    return 0;
}

bool IsTerminal(std::FILE* stream) {
    const HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
    DWORD consoleMode = 0;
    // GetConsoleMode succeeds on consoles alone, so a stream redirected to a file or a pipe ends
    // here.
    if (handle == INVALID_HANDLE_VALUE || !GetConsoleMode(handle, &consoleMode)) return false;
    // The progress line redraws with escape sequences.
    SetConsoleMode(handle, consoleMode | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
    return true;
}

int TerminalColumns(std::FILE* stream) {
    const HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (!GetConsoleScreenBufferInfo(handle, &info)) return 0;
    // Both edges are inclusive: columns 0 to 119 make 120. This is the visible window, not the
    // buffer behind it, which may be wider.
    return info.srWindow.Right - info.srWindow.Left + 1;
}

namespace {

// Console control handlers run on a thread the system starts; they hand the
// event to the watcher through this.
HANDLE g_interruptEvent = nullptr;

BOOL WINAPI OnConsoleControl(DWORD type) {
    // FALSE passes the event on to the next handler; TRUE below marks it as handled, so Ctrl-C
    // does not end the process.
    if (type != CTRL_C_EVENT && type != CTRL_BREAK_EVENT && type != CTRL_CLOSE_EVENT) return FALSE;
    if (g_interruptEvent) SetEvent(g_interruptEvent);
    // Closing the console ends the process once this returns: leave the job
    // a moment to close the port first.
    if (type == CTRL_CLOSE_EVENT) Sleep(500);
    return TRUE;
}

// The destructor sets no event, so this also bounds how long an idle watcher takes to notice
// stop_.
constexpr DWORD kStopCheckMilliseconds = 50;

}  // namespace

InterruptWatch::InterruptWatch(std::function<void()> onInterrupt) : onInterrupt_(std::move(onInterrupt)) {
    // Made before the handler and the thread that use it. It resets itself when a wait takes it,
    // so one event wakes the watcher once. The handle is shared by the whole process, so a second
    // watch at the same time would replace it.
    g_interruptEvent = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    SetConsoleCtrlHandler(OnConsoleControl, TRUE);
    thread_ = std::thread([this] { Watch(); });
}

// Runs in this order because the watcher waits on the event and the handler sets it: the handle is
// closed after the one is joined and the other removed. The join can take one check interval, or
// as long as a running callback.
InterruptWatch::~InterruptWatch() {
    stop_.store(true);
    thread_.join();
    SetConsoleCtrlHandler(OnConsoleControl, FALSE);
    CloseHandle(g_interruptEvent);
    g_interruptEvent = nullptr;
}

void InterruptWatch::Watch() {
    while (!stop_.load()) {
        if (WaitForSingleObject(g_interruptEvent, kStopCheckMilliseconds) != WAIT_OBJECT_0) continue;
        // The first event finds false and makes the call on this thread; later ones find true and
        // are dropped.
        if (!interrupted_.exchange(true)) onInterrupt_();
    }
}

}  // namespace zantor
