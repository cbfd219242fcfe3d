#include "ReportLines.h"

#include "Platform.h"

#include <cstdio>
#include <filesystem>

namespace zantor {

bool AppendRecord(const std::string& reportPath, JobRecord record, int exit) {
    if (record.time.empty()) record.time = UtcNow();
    record.exit = exit;
    std::string error;
    if (AppendWholeLine(reportPath, JsonLine(record), error)) return true;
    std::fprintf(stderr, "zantor-cli: --report: %s\n", error.c_str());
    return false;
}

std::optional<std::string> ReportIsInput(const std::string& reportPath, const std::vector<std::string>& inputs) {
    for (const std::string& input : inputs) {
        std::error_code error;
        if (!input.empty() && std::filesystem::equivalent(reportPath, input, error) && !error)
            return "the report file " + reportPath + " is " + input + ", which this job reads: name another file";
    }
    return std::nullopt;
}

}  // namespace zantor
