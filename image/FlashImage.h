// The 512 KiB image a job programs, and which of its 256-byte pages to send.
#pragma once

#include <array>
#include <cstdint>

namespace zantor {

struct FlashImage {
    static constexpr uint32_t kSize = 0x80000;  // the same for every device
    static constexpr uint32_t kPageSize = 256;
    static constexpr uint32_t kPages = kSize / kPageSize;
    static constexpr uint8_t kMarked = 1;  // only this flag value sends a page

    std::array<uint8_t, kSize> bytes;
    std::array<uint8_t, kPages> flags;

    void Reset() {
        bytes.fill(0xFF);
        flags.fill(0);
    }

    uint32_t MarkedPages() const {
        uint32_t count = 0;
        for (uint8_t flag : flags) count += flag == kMarked;
        return count;
    }
};

}  // namespace zantor
