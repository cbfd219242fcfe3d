// Temporary files for tests that also run on Windows: unique per process,
// since several builds may run their tests at once.
#pragma once

#include <atomic>
#include <filesystem>
#include <string>

#ifdef _WIN32
#include <process.h>
#else
#include <unistd.h>
#endif

namespace zantor::test {

inline std::string ProcessTag() {
#ifdef _WIN32
    return std::to_string(_getpid());
#else
    return std::to_string(getpid());
#endif
}

// A new empty folder, its path ending with '/'.
inline std::string MakeTempFolder(const std::string& prefix) {
    static std::atomic<int> counter{0};
    const auto folder = std::filesystem::temp_directory_path() /
                        (prefix + "-" + ProcessTag() + "-" + std::to_string(counter++));
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    return folder.generic_string() + "/";
}

}  // namespace zantor::test
