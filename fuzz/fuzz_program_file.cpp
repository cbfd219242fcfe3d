// Format detection and the raw binary reader on arbitrary file bytes, with
// the checks of ImageChecks.h. The first two bytes choose an address for
// the binary reading of the rest; a binary loads its bytes unchanged there.
#include "ImageChecks.h"
#include "ProgramFile.h"

#include <algorithm>
#include <optional>

namespace {
constexpr const char* kTarget = "fuzz_program_file";
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    std::optional<uint32_t> address;
    if (data[0] & 1) address = (uint32_t{data[0]} << 12 | uint32_t{data[1]} << 4) % (zantor::FlashImage::kSize + 0x100);
    data += 2;
    size -= 2;
    static zantor::FlashImage image;
    image.Reset();
    std::FILE* file = fmemopen(const_cast<uint8_t*>(data), size, "rb");
    if (!file) return 0;  // fmemopen refuses an empty buffer
    const zantor::LoadReport report = zantor::LoadProgramStream(file, image, address);
    std::fclose(file);
    if (report.outcome != zantor::LoadOutcome::Loaded) {
        zantor::fuzz::CheckRefused(kTarget, report);
        return 0;
    }
    zantor::fuzz::CheckLoaded(kTarget, report, image);
    zantor::fuzz::CheckRewrite(kTarget, image);
    if (report.format == zantor::ImageFormat::Binary) {
        zantor::fuzz::Require(kTarget, address.has_value(), "a binary loaded without an address");
        const std::size_t inside = std::min<std::size_t>(size, zantor::FlashImage::kSize - *address);
        zantor::fuzz::Require(kTarget, std::equal(data, data + inside, image.bytes.begin() + *address),
                              "a binary loaded other bytes than the file's");
    }
    return 0;
}
