// Stands in for the job: remembers what a stage reported.
#pragma once

#include "JobReporter.h"

#include <string>
#include <vector>

namespace zantor::test {

struct RecordingReporter : JobReporter {
    void Stage(Status stage) override { shown.push_back(StatusText(stage)); }
    // Zeroes the step count but only adds to maxima, so steps covers the latest progress run,
    // while the vectors keep everything reported, in order.
    void StartProgress(int32_t maximum) override {
        maxima.push_back(maximum);
        steps = 0;
    }
    void StepProgress() override { ++steps; }
    void Diagnose(const std::string& text) override { diagnostics.push_back(text); }

    std::vector<std::string> shown;
    std::vector<int32_t> maxima;
    int steps = 0;
    std::vector<std::string> diagnostics;
};

}  // namespace zantor::test
