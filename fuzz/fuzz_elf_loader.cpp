// The ELF reader on arbitrary file bytes, with the checks of ImageChecks.h;
// besides, a refused file has touched no page.
#include "ElfLoader.h"
#include "ImageChecks.h"

namespace {
constexpr const char* kTarget = "fuzz_elf_loader";
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    static zantor::FlashImage image;
    image.Reset();
    const zantor::LoadReport report = zantor::LoadElfBytes(data, size, image);
    if (report.outcome != zantor::LoadOutcome::Loaded) {
        zantor::fuzz::CheckRefused(kTarget, report);
        zantor::fuzz::Require(kTarget, image.MarkedPages() == 0, "a refused file marked pages");
        return 0;
    }
    zantor::fuzz::CheckLoaded(kTarget, report, image);
    zantor::fuzz::CheckRewrite(kTarget, image);
    return 0;
}
