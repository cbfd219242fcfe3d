#include "BinaryLoader.h"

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

}  // namespace zantor
