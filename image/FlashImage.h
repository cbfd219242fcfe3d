// The image a job programs, and which of its 256-byte pages to send: 512 KiB
// for every device of the table; a chip asked what it is may have more user
// area, so its image grows with the file up to its reach.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

namespace zantor {

struct FlashImage {
    static constexpr uint32_t kSize = 0x80000;  // every fixed device's image, and the least any image holds
    // An inquiry chip's flash lies in the H8S's 16 MiB address space, and
    // no SH of that boot mode has flash above it.
    static constexpr uint32_t kWideReach = 0x1000000;
    static constexpr uint32_t kPageSize = 256;
    static constexpr uint32_t kPages = kSize / kPageSize;
    static constexpr uint8_t kMarked = 1;  // only this flag value sends a page

    std::vector<uint8_t> bytes;
    std::vector<uint8_t> flags;
    uint32_t reach = kSize;  // the loader keeps what lies below, skips the rest

    FlashImage() { Reset(); }

    void Reset(uint32_t newReach = kSize) {
        reach = std::max(newReach, kSize);
        bytes.assign(kSize, 0xFF);
        flags.assign(kPages, 0);
    }

    uint32_t Size() const { return static_cast<uint32_t>(bytes.size()); }
    uint32_t Pages() const { return static_cast<uint32_t>(flags.size()); }

    // Room up to `end` (at most the reach), in whole pages, erased.
    void Grow(uint64_t end) {
        const uint64_t wanted = std::min<uint64_t>(end, reach);
        if (wanted <= bytes.size()) return;
        const uint32_t pages = static_cast<uint32_t>((wanted + kPageSize - 1) / kPageSize);
        bytes.resize(uint64_t{pages} * kPageSize, 0xFF);
        flags.resize(pages, 0);
    }

    uint32_t MarkedPages() const {
        uint32_t count = 0;
        for (uint8_t flag : flags) count += flag == kMarked;
        return count;
    }
};

}  // namespace zantor
