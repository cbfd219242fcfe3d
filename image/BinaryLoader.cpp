#include "BinaryLoader.h"

#include "FileBytes.h"

#include <vector>

namespace zantor {

LoadReport LoadBinaryBytes(const uint8_t* data, std::size_t size, uint32_t address, FlashImage& image) {
    LoadReport report;
    report.format = ImageFormat::Binary;
    if (size == 0) {
        report.outcome = LoadOutcome::FormatError;
        report.reason = "an empty file: nothing to write";
        return report;
    }
    ImageTally tally(image, report);
    tally.Place(address, data, size, 0);
    tally.Finish();
    return report;
}

LoadReport LoadBinaryFile(const std::string& path, uint32_t address, FlashImage& image) {
    std::vector<uint8_t> bytes;
    LoadReport report;
    report.format = ImageFormat::Binary;
    report.outcome = ReadFileBytes(path, bytes, report.reason);
    if (report.outcome != LoadOutcome::Loaded) return report;
    return LoadBinaryBytes(bytes.data(), bytes.size(), address, image);
}

}  // namespace zantor
