// The Intel HEX reader on arbitrary file bytes, with the checks of ImageChecks.h.
#include "ImageChecks.h"
#include "IntelHexLoader.h"

namespace {
constexpr const char* kTarget = "fuzz_intel_hex_loader";
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    static zantor::FlashImage image;
    image.Reset();
    std::FILE* file = fmemopen(const_cast<uint8_t*>(data), size, "rb");
    if (!file) return 0;  // fmemopen refuses an empty buffer
    const zantor::LoadReport report = zantor::LoadIntelHexStream(file, image);
    std::fclose(file);
    if (report.outcome != zantor::LoadOutcome::Loaded) {
        zantor::fuzz::CheckRefused(kTarget, report);
        return 0;
    }
    zantor::fuzz::CheckLoaded(kTarget, report, image);
    zantor::fuzz::CheckRewrite(kTarget, image);
    return 0;
}
