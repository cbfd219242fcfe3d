// An "auto <clock>MHz" job against a chip whose self-description and way of
// answering are the fuzz input. A job may only succeed when every unit of
// the file crossed the line as the chip must take it; the erase never goes
// out when the file lies outside the chip's user areas or no ratio fits;
// exactly one final text, after which the line is left alone.
#include "ChipDialogueHarness.h"

#include <cstdio>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    using namespace zantor::fuzz;
    const ChipJobRecord record = RunChipJob(data, size);
    const std::string broken = ChipViolation(record);
    if (broken.empty()) return 0;
    std::fprintf(stderr, "fuzz_chip_dialogue: %s\n", broken.c_str());
    for (const std::string& text : record.shown) std::fprintf(stderr, "  shown: %s\n", text.c_str());
    for (const std::string& text : record.diagnostics) std::fprintf(stderr, "  diagnosed: %s\n", text.c_str());
    __builtin_trap();
}
