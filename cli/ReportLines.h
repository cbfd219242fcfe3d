// --report: one JSON line per board job, appended when the job ends.
#pragma once

#include "JobRecord.h"

#include <optional>
#include <string>
#include <vector>

namespace zantor {

// Appends the record with its exit status; a record that cannot be written
// is said on standard error and makes a successful run fail.
bool AppendRecord(const std::string& reportPath, JobRecord record, int exit);

}  // namespace zantor
