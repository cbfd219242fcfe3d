// A whole write job against a chip whose answers are the fuzz input. A job
// may only succeed when every page crossed the line as the chip must take it,
// and it ends with exactly one final text, after which the line is left alone.
#include "WriteJobHarness.h"

#include <cstdio>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    using namespace zantor::fuzz;
    const JobRecord record = RunJob(data, size);
    const std::string broken = Violation(record);
    if (broken.empty()) return 0;
    std::fprintf(stderr, "fuzz_write_job: %s: %s\n", record.device ? record.device->name : "?", broken.c_str());
    for (const std::string& text : record.shown) std::fprintf(stderr, "  shown: %s\n", text.c_str());
    for (const std::string& text : record.diagnostics) std::fprintf(stderr, "  diagnosed: %s\n", text.c_str());
    __builtin_trap();
}
