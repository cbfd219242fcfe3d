// A trace of the serial line as readable lines: each line is written whole
// and flushed at once, so a program that is killed still leaves what it saw.
// Any number of traced lines may share one file, from any threads.
#pragma once

#include <chrono>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>

namespace zantor {

class TraceFile {
public:
    using Clock = std::chrono::steady_clock;

    // Starts `path` afresh with a header; nullptr, with `error` saying why,
    // when it cannot be written.
    static std::shared_ptr<TraceFile> Create(const std::string& path, std::string& error);
    ~TraceFile();
    TraceFile(const TraceFile&) = delete;
    TraceFile& operator=(const TraceFile&) = delete;

    // Seconds since the trace began, to the microsecond: "   12.345678".
    std::string Stamp(Clock::time_point at) const;
    // One line, without its line break.
    void WriteLine(const std::string& line);
    // Empty while every line reached the file; else the first failure.
    std::string Failure() const;

private:
    TraceFile(std::FILE* file, std::string path);

    mutable std::mutex mutex_;
    std::FILE* file_;
    std::string path_;
    Clock::time_point start_;
    std::string failure_;
};

}  // namespace zantor
