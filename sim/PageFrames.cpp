#include "PageFrames.h"

#include "HexText.h"

#include <array>
#include <optional>
#include <vector>

namespace zantor::sim {

namespace {

// Host to chip: page number high, page number low, 256 data bytes.
// Chip to host: the 256 data bytes echoed, then one status byte.
constexpr std::size_t kPageSize = 256;
constexpr unsigned kPageCount = FlashImage::kSize / kPageSize;  // 2048
constexpr uint8_t kPageAccepted = 0x53;                         // 'S'
constexpr uint8_t kEchoFlip = 0xFF;  // --echo-change inverts one echoed byte

using Page = std::array<uint8_t, kPageSize>;

unsigned ReadPageNumber(HostLine& line, std::optional<unsigned> previous) {
    std::array<uint8_t, 2> number{};
    line.Read(number);
    const unsigned page = number[0] << 8 | number[1];
    if (page >= kPageCount)
        line.Reject("page number " + HexBytes(number) + " (" + std::to_string(page) + ") is outside 0.." +
                    std::to_string(kPageCount - 1));
    if (previous && page <= *previous)
        line.Reject("page " + std::to_string(page) + " after page " + std::to_string(*previous) +
                    "; pages go in ascending order, each once");
    return page;
}

std::vector<uint8_t> Answer(unsigned page, const Page& data, const Faults& faults) {
    std::vector<uint8_t> answer(data.begin(), data.end());
    if (const auto change = faults.echoChange.find(page); change != faults.echoChange.end())
        answer[change->second] ^= kEchoFlip;
    const auto status = faults.statusByte.find(page);
    answer.push_back(status == faults.statusByte.end() ? kPageAccepted : status->second);
    return answer;
}

}  // namespace

void ServePageFrames(HostLine& line, FlashImage& image, const Faults& faults) {
    std::optional<unsigned> previous;
    for (unsigned frame = 1;; ++frame) {
        line.SetStage("page frame " + std::to_string(frame));
        const unsigned page = ReadPageNumber(line, previous);
        Page data{};
        line.Read(data);
        const auto answer = Answer(page, data, faults);
        // A page refused by its status byte stays unprogrammed; a garbled echo
        // is a fault of the way back, so that page is in the flash.
        if (answer.back() == kPageAccepted) image.Program(page * kPageSize, data);
        line.Write(answer);
        previous = page;
    }
}

}  // namespace zantor::sim
