#include "ReportLines.h"

#include "Platform.h"
#include "PortList.h"
#include "SerialLine.h"
#include "Sha256.h"
#include "Version.h"

#include <cstdio>
#include <filesystem>

namespace zantor {

namespace {

// The adapter behind a local port, as the port list knows it.
void FillAdapter(const std::string& port, JobRecord& record) {
    if (IsNetworkPortName(port)) return;
    std::error_code error;
    const auto device = std::filesystem::weakly_canonical(DevicePathForPortName(port), error);
    if (error) return;
    try {
        for (const PortInfo& info : ListSerialPorts()) {
            if (std::filesystem::weakly_canonical(info.path, error) != device || error) continue;
            if (!info.vendorId.empty()) record.adapterId = info.vendorId + ":" + info.productId;
            record.adapterSerial = info.serial;
        }
    } catch (const PortListError&) {
        // No list: the record goes without the adapter.
    }
}

}  // namespace

JobRecord StartRecord(const JobRequest& request, const std::string& port, const WriteData* data) {
    JobRecord record;
    record.host = HostName();
    record.version = kVersion;
    record.port = port;
    FillAdapter(port, record);
    record.device = request.device ? request.device->name : "";
    record.file = request.files.programPath;
    record.sha256 = FileSha256(request.files.programPath);
    if (data) {
        record.format = FormatName(data->format);
        record.bytes = data->fileBytes;
    }
    record.verify = request.verify;
    return record;
}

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
