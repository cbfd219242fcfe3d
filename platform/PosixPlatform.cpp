// POSIX back end of the platform seam.
#include "InterruptWatch.h"
#include "Platform.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <pthread.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zantor {

std::string ExecutableFolder() {
    char path[PATH_MAX];
    // readlink writes no terminator, so the returned length alone bounds the string. A result of
    // /usr/bin/tool gives /usr/bin/.
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0) return "./";
    std::string folder(path, static_cast<std::size_t>(length));
    return folder.substr(0, folder.rfind('/') + 1);
}

// stat follows links, so a link to a file is Regular. Whatever makes stat fail, a forbidden parent
// folder as well as an absent name, comes out as Missing.
FileKind KindOf(const std::string& path) {
    struct stat info {};
    if (path.empty() || stat(path.c_str(), &info) != 0) return FileKind::Missing;
    if (S_ISREG(info.st_mode)) return FileKind::Regular;
    if (S_ISDIR(info.st_mode)) return FileKind::Folder;
    return FileKind::Other;
}

bool IsWritableFolder(const std::string& folder) {
    return KindOf(folder) == FileKind::Folder && access(folder.c_str(), W_OK) == 0;
}

std::string UserConfigFolder() {
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    if (xdg && xdg[0] == '/') return std::string(xdg) + "/";
    const char* home = std::getenv("HOME");
    if (home && home[0] == '/') return std::string(home) + "/.config/";
    return {};
}

std::vector<std::string> ProgramArguments(int argc, char** argv) {
    // With argc 0 both ends are argv, which gives an empty list instead of a range that runs
    // backwards.
    return {argv + std::min(argc, 1), argv + argc};
}

std::FILE* OpenFile(const std::string& path, const char* mode) { return std::fopen(path.c_str(), mode); }

std::string HostName() {
    char name[256] = {};
    // The last byte is withheld from the call, so the name ends in a zero even when it was cut.
    if (gethostname(name, sizeof name - 1) != 0) return {};
    return name;
}

bool AppendWholeLine(const std::string& path, const std::string& line, std::string& error) {
    // O_APPEND makes the seek and the write one step, for every writer.
    const int fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NONBLOCK, 0644);
    if (fd < 0) {
        error = path + ": cannot be opened to append: " + std::strerror(errno);
        return false;
    }
    ssize_t written = -1;
    // An interrupted write that returns -1 has written nothing, so repeating it cannot double the
    // line.
    do written = write(fd, line.data(), line.size());
    while (written < 0 && errno == EINTR);
    // Kept now, because fsync and close may change errno before the message is built.
    const int writeError = errno;
    const bool synced = written == static_cast<ssize_t>(line.size()) && fsync(fd) == 0;
    const int syncError = errno;
    close(fd);
    // A short write is reported, not continued: a second write could land after another program's
    // line and split the record.
    if (written != static_cast<ssize_t>(line.size())) {
        error = path + ": the record was not written whole: " +
                (written < 0 ? std::strerror(writeError) : std::to_string(written) + " of " + std::to_string(line.size()) + " bytes");
        return false;
    }
    // A FIFO or a terminal takes no fsync; what matters there is the write.
    if (!synced && syncError != EINVAL && syncError != EROFS) {
        error = path + ": the record could not be flushed to the disk: " + std::strerror(syncError);
        return false;
    }
    return true;
}

namespace {

std::string NotRegular(mode_t mode) {
    if (S_ISDIR(mode)) return "is a folder";
    const char* what = S_ISFIFO(mode)   ? "a FIFO"
                       : S_ISCHR(mode)  ? "a character device"
                       : S_ISBLK(mode)  ? "a block device"
                       : S_ISSOCK(mode) ? "a socket"
                                        : "no regular file";
    return std::string("is ") + what + ", not a regular file";
}

}  // namespace

std::FILE* OpenRegularFile(const std::string& path, std::string& error) {
    // Looked at before the open: opening a device may already act on it.
    struct stat info {};
    if (stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) {
        error = NotRegular(info.st_mode);
        return nullptr;
    }
    // Non-blocking, should it have become a FIFO since.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        error = std::string("cannot be opened: ") + std::strerror(errno);
        return nullptr;
    }
    std::FILE* file = nullptr;
    // The descriptor is checked again because the path may name something else by now.
    // Non-blocking mode has served the open and is cleared before the stream is made.
    if (fstat(fd, &info) != 0)
        error = std::string("cannot be opened: ") + std::strerror(errno);
    else if (!S_ISREG(info.st_mode))
        error = NotRegular(info.st_mode);
    else if (fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0 || !(file = fdopen(fd, "rb")))
        error = std::string("cannot be opened: ") + std::strerror(errno);
    if (!file) ::close(fd);
    return file;
}

// Emptying is left to ftruncate after the second check, since O_TRUNC would act within the open,
// before the kind is sure. O_APPEND * !fresh is O_APPEND when fresh is false and 0 otherwise.
std::FILE* OpenOutputFile(const std::string& path, bool fresh, std::string& error) {
    // Looked at before the open: opening a device may already act on it.
    struct stat info {};
    if (stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) {
        error = NotRegular(info.st_mode);
        return nullptr;
    }
    // Non-blocking: a FIFO made since, with no reader, fails here at once.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND * !fresh | O_NONBLOCK | O_NOCTTY | O_CLOEXEC,
                          0666);
    if (fd < 0) {
        error = std::strerror(errno);
        return nullptr;
    }
    std::FILE* file = nullptr;
    if (fstat(fd, &info) != 0)
        error = std::strerror(errno);
    else if (!S_ISREG(info.st_mode))
        error = NotRegular(info.st_mode);
    else if ((fresh && ftruncate(fd, 0) != 0) || fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0 ||
             !(file = fdopen(fd, fresh ? "w" : "a")))
        error = std::strerror(errno);
    // After a successful fdopen the descriptor belongs to the stream, and closing it here would
    // pull it from under the caller.
    if (!file) ::close(fd);
    return file;
}

bool SameFile(const std::string& a, const std::string& b) {
    struct stat first {}, second {};
    if (stat(a.c_str(), &first) != 0 || stat(b.c_str(), &second) != 0) return false;
    if (first.st_dev == second.st_dev && first.st_ino == second.st_ino) return true;
    // Two device nodes may differ in inode and still lead to one device; st_rdev tells which
    // device a node stands for.
    return S_ISCHR(first.st_mode) && S_ISCHR(second.st_mode) && first.st_rdev == second.st_rdev;
}

void GuardStandardStreams() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
        // open returns the lowest free descriptor and the loop goes upwards, so a closed 1 is
        // normally filled by this very call; then there is nothing to copy and it must stay open.
        const int null = ::open("/dev/null", O_RDWR);
        if (null >= 0 && null != fd) {
            dup2(null, fd);
            ::close(null);
        }
    }
    // A write to a pipe without a reader now fails with EPIPE instead of ending the process.
    std::signal(SIGPIPE, SIG_IGN);
}

int StandardStreamAt(const std::string& path) {
    struct stat file {};
    if (stat(path.c_str(), &file) != 0) return 0;
    for (int fd = 1; fd <= 2; ++fd) {
        struct stat stream {};
        if (fstat(fd, &stream) != 0) continue;
        if (file.st_dev == stream.st_dev && file.st_ino == stream.st_ino) return fd;
        // Another name of the same terminal; /dev/null and its kind are never
        // overwritten, so they are no clash.
        if (S_ISCHR(file.st_mode) && S_ISCHR(stream.st_mode) && file.st_rdev == stream.st_rdev && isatty(fd))
            return fd;
    }
    return 0;
}

bool IsTerminal(std::FILE* stream) { return isatty(fileno(stream)) == 1; }

int TerminalColumns(std::FILE* stream) {
    winsize size{};
    return ioctl(fileno(stream), TIOCGWINSZ, &size) == 0 ? size.ws_col : 0;
}

namespace {

// How often the watcher looks whether it should stop.
constexpr long kStopCheckNanoseconds = 50'000'000;

// The constructor blocks this set and Watch() waits for it; the two must agree, for a signal that
// is waited for but not blocked could take its default action and end the process.
sigset_t InterruptSignals() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    return set;
}

}  // namespace

InterruptWatch::InterruptWatch(std::function<void()> onInterrupt) : onInterrupt_(std::move(onInterrupt)) {
    const sigset_t set = InterruptSignals();
    // Comes before the thread is made, because a new thread inherits the mask of its maker.
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    thread_ = std::thread([this] { Watch(); });
}

// stop_ is set before the signal goes out, so that the woken watcher finds it and does not take
// this SIGTERM for a request from outside. The join lets a callback that is under way finish
// first.
InterruptWatch::~InterruptWatch() {
    stop_.store(true);
    // Wakes the watcher at once instead of at its next look.
    pthread_kill(thread_.native_handle(), SIGTERM);
    thread_.join();
}

void InterruptWatch::Watch() {
    const sigset_t set = InterruptSignals();
    const timespec tick{0, kStopCheckNanoseconds};
    for (;;) {
        const int signal = sigtimedwait(&set, nullptr, &tick);
        if (stop_.load()) return;
        if (signal < 0) continue;
        // Later signals are taken and dropped: the abort is already under way.
        if (!interrupted_.exchange(true)) onInterrupt_();
    }
}

}  // namespace zantor
