#include "JobRecord.h"

#include "Platform.h"
#include "PortList.h"
#include "SerialLine.h"
#include "Sha256.h"
#include "Version.h"

#include <nlohmann/json.hpp>

#include <ctime>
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

std::string JsonLine(const JobRecord& record) {
    nlohmann::ordered_json line;
    line["time"] = record.time;
    line["host"] = record.host;
    line["version"] = record.version;
    line["port"] = record.port;
    if (!record.adapterId.empty()) line["adapter"] = record.adapterId;
    if (!record.adapterSerial.empty()) line["adapter_serial"] = record.adapterSerial;
    line["device"] = record.device;
    if (!record.chipCode.empty()) line["chip_code"] = record.chipCode;
    if (!record.chipName.empty()) line["chip_name"] = record.chipName;
    line["file"] = record.file;
    line["format"] = record.format.empty() ? nlohmann::ordered_json() : nlohmann::ordered_json(record.format);
    line["sha256"] = record.sha256.empty() ? nlohmann::ordered_json() : nlohmann::ordered_json(record.sha256);
    line["bytes"] = record.bytes;
    line["units"] = record.units;
    line["verify"] = record.verify == VerifyMode::Sum ? "sum" : record.verify == VerifyMode::Read ? "read" : "none";
    line["verified"] = record.verified ? nlohmann::ordered_json(*record.verified) : nlohmann::ordered_json();
    line["seconds"] = static_cast<double>(static_cast<int64_t>(record.seconds * 1000 + 0.5)) / 1000;
    line["status"] = record.status;
    line["after_sequence_failed"] = record.afterSequenceFailed;
    line["exit"] = record.exit;
    // Bytes that are not UTF-8 (a file name from an old system) are replaced,
    // never a reason to lose the record.
    return line.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
}

std::string UtcNow() {
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
#ifdef _WIN32
    gmtime_s(&utc, &now);
#else
    gmtime_r(&now, &utc);
#endif
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return text;
}

RecordingObserver::RecordingObserver(JobObserver& inner, JobRecord& record) : inner_(inner), record_(record) {}

void RecordingObserver::Started() { inner_.Started(); }

void RecordingObserver::StageReached(Status stage) {
    stage_ = stage;
    record_.status = StatusText(stage);
    inner_.StageReached(stage);
}

void RecordingObserver::ProgressStarted(int maximum) { inner_.ProgressStarted(maximum); }

void RecordingObserver::ProgressStepped() {
    // The bar counts write units while writing; a read-back counts again.
    if (stage_ == Status::Writing) ++record_.units;
    inner_.ProgressStepped();
}

void RecordingObserver::Diagnostic(const std::string& text) { inner_.Diagnostic(text); }

void RecordingObserver::ChipIdentified(const ChipIdentity& chip) {
    record_.chipCode = chip.code;
    record_.chipName = chip.name;
    inner_.ChipIdentified(chip);
}

void RecordingObserver::Ended(const JobResult& result) {
    Note(result);
    inner_.Ended(result);
}

void RecordingObserver::Note(const JobResult& result) {
    record_.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    record_.status = result.Text();
    if (stage_ == Status::Verifying) record_.verified = result.Written();
    record_.afterSequenceFailed = result.afterSequenceFailed;
    record_.time = UtcNow();
}

}  // namespace zantor
