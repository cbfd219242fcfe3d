// POSIX back end of the platform seam.
#include "InterruptWatch.h"
#include "Platform.h"

#include <algorithm>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <pthread.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zantor {

std::string ExecutableFolder() {
    char path[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0) return "./";
    std::string folder(path, static_cast<std::size_t>(length));
    return folder.substr(0, folder.rfind('/') + 1);
}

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
    return {argv + std::min(argc, 1), argv + argc};
}

std::FILE* OpenFile(const std::string& path, const char* mode) { return std::fopen(path.c_str(), mode); }

bool IsTerminal(std::FILE* stream) { return isatty(fileno(stream)) == 1; }

int TerminalColumns(std::FILE* stream) {
    winsize size{};
    return ioctl(fileno(stream), TIOCGWINSZ, &size) == 0 ? size.ws_col : 0;
}

namespace {

// How often the watcher looks whether it should stop.
constexpr long kStopCheckNanoseconds = 50'000'000;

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
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    thread_ = std::thread([this] { Watch(); });
}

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
