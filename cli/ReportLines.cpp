#include "ReportLines.h"

#include "Platform.h"

#include <cstdio>

namespace zantor {

bool AppendRecord(const std::string& reportPath, JobRecord record, int exit) {
    if (record.time.empty()) record.time = UtcNow();
    record.exit = exit;
    std::string error;
    if (AppendWholeLine(reportPath, JsonLine(record), error)) return true;
    std::fprintf(stderr, "zantor-cli: --report: %s\n", error.c_str());
    return false;
}

}  // namespace zantor
