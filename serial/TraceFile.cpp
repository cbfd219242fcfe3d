#include "TraceFile.h"

#include "Platform.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>

namespace zantor {

namespace {

std::string LocalTimeNow() {
    const std::time_t now = std::time(nullptr);
    const std::tm* local = std::localtime(&now);  // once, before any job thread runs
    char text[64] = "";
    if (local) std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", local);
    return text;
}

}  // namespace

std::shared_ptr<TraceFile> TraceFile::Create(const std::string& path, std::string& error) {
    std::string why;
    std::FILE* file = OpenOutputFile(path, /*fresh=*/true, why);
    if (!file) {
        error = "cannot write the trace file " + path + ": " + (why.starts_with("is ") ? "it " + why : why);
        return nullptr;
    }
    auto trace = std::shared_ptr<TraceFile>(new TraceFile(file, path));
    trace->WriteLine("# zantor serial trace, begun " + LocalTimeNow() + " local time");
    trace->WriteLine("# seconds since then; -> bytes sent to the chip, <- bytes from the chip (hex |ASCII|);");
    trace->WriteLine("# == what happened to the line");
    if (!trace->Failure().empty()) {
        error = trace->Failure();
        return nullptr;
    }
    return trace;
}

TraceFile::TraceFile(std::FILE* file, std::string path)
    : file_(file), path_(std::move(path)), start_(Clock::now()) {}

TraceFile::~TraceFile() { std::fclose(file_); }

std::string TraceFile::Stamp(Clock::time_point at) const {
    const long long micros =
        std::max<long long>(0, std::chrono::duration_cast<std::chrono::microseconds>(at - start_).count());
    char text[40];
    std::snprintf(text, sizeof text, "%5lld.%06lld", micros / 1'000'000, micros % 1'000'000);
    return text;
}

void TraceFile::WriteLine(const std::string& line) {
    std::lock_guard lock(mutex_);
    errno = 0;
    const bool written = std::fputs(line.c_str(), file_) >= 0 && std::fputc('\n', file_) != EOF &&
                         std::fflush(file_) == 0;
    if (!written && failure_.empty())
        failure_ = "the trace file " + path_ + " could not be written completely: " +
                   (errno ? std::strerror(errno) : "write error");
}

std::string TraceFile::Failure() const {
    std::lock_guard lock(mutex_);
    return failure_;
}

}  // namespace zantor
