// What a production line keeps of every board job: which file went into
// which board, and how the job ended. Filled from the job's events by the
// front end, written as one JSON line.
#pragma once

#include "JobEvents.h"
#include "VerifyMode.h"
#include "WriteData.h"
#include "WriteJob.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace zantor {

struct JobRecord {
    std::string time;     // when the job ended, UTC, ISO 8601
    std::string host;
    std::string version;  // of Zantor
    std::string port;
    std::string adapterId;      // USB vendor:product, empty when the port list does not know it
    std::string adapterSerial;  // empty when unknown
    std::string device;
    std::string chipCode;  // the device code the chip listed and took; empty when it said none
    std::string chipName;  // its product name there
    std::string file;
    std::string format;  // empty when the file did not load
    std::string sha256;  // of the file; empty when it could not be read
    uint32_t bytes = 0;  // of the image the file loaded
    uint32_t units = 0;  // write units the chip took (pages or programming frames)
    VerifyMode verify = VerifyMode::None;
    std::optional<bool> verified;  // empty: no verify asked for, or not reached
    double seconds = 0;
    std::string status;  // the last status text
    bool afterSequenceFailed = false;  // --after did not run to its end: the board may not run the program
    int exit = 0;        // the exit status this job stands for
};

// What is known of a job on `port` before it runs; `data` is null when the
// file did not load.
JobRecord StartRecord(const JobRequest& request, const std::string& port, const WriteData* data);

// The record as one line of JSON, ending in a line feed.
std::string JsonLine(const JobRecord& record);

// The current UTC time as 2026-12-18T04:23:10Z.
std::string UtcNow();

// Passes every event on to `inner` and keeps, in `record`, what the events
// tell: the chip's code and name, the units written, whether a verify ran
// and how it ended, the last status text and the seconds from construction
// to the end.
class RecordingObserver final : public JobObserver {
public:
    RecordingObserver(JobObserver& inner, JobRecord& record);

    void Started() override;
    void StageReached(Status stage) override;
    void ProgressStarted(int maximum) override;
    void ProgressStepped() override;
    void Diagnostic(const std::string& text) override;
    void ChipIdentified(const ChipIdentity& chip) override;
    void Ended(const JobResult& result) override;
    // What Ended keeps of the result, without passing it on.
    void Note(const JobResult& result);

private:
    JobObserver& inner_;
    JobRecord& record_;
    std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
    std::optional<Status> stage_;
};

}  // namespace zantor
