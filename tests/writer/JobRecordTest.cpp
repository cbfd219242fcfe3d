// What the report keeps of a job's end: a board whose --after sequence
// failed, or whose verify failed, is never recorded as a plain success.
#include "JobRecord.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace zantor {
namespace {

class Silent final : public JobObserver {
public:
    void Started() override {}
    void StageReached(Status) override {}
    void ProgressStarted(int) override {}
    void ProgressStepped() override {}
    void Diagnostic(const std::string&) override {}
    void Ended(const JobResult&) override {}
};

TEST(JobRecord, TheEndOfAJobAsTheReportKeepsIt) {
    const struct {
        const char* what;
        Status lastStage;
        JobResult result;
        nlohmann::json verified;
        bool afterFailed;
    } cases[] = {
        {"written", Status::Writing, {Status::WriteDataSuccessed, {}, false}, nullptr, false},
        {"verified", Status::Verifying, {Status::WriteDataSuccessed, {}, false}, true, false},
        {"a verify error", Status::Verifying, {Status::VerifyError, {}, false}, false, false},
        // The flash holds the file; the board was not started as asked.
        {"verified, the after sequence failed", Status::Verifying, {Status::WriteDataSuccessed, {}, true}, true,
         true},
        {"a line that went away", Status::SerialPortChecking, {Status::SerialPortError, {}, false}, nullptr, false},
    };
    for (const auto& c : cases) {
        Silent inner;
        JobRecord record;
        RecordingObserver observer(inner, record);
        observer.StageReached(c.lastStage);
        observer.Ended(c.result);
        const nlohmann::json line = nlohmann::json::parse(JsonLine(record));
        EXPECT_EQ(line["status"], c.result.Text()) << c.what;
        EXPECT_EQ(line["verified"], c.verified) << c.what;
        EXPECT_EQ(line["after_sequence_failed"], c.afterFailed) << c.what;
    }
}

}  // namespace
}  // namespace zantor
