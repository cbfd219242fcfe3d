// The simulated chip's flash: 512 KiB, or up to the end of a described
// chip's user areas when they reach higher; erased (0xFF) until programmed.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace zantor::sim {

class FlashImage {
public:
    static constexpr uint32_t kSize = 0x80000;

    explicit FlashImage(uint32_t size = kSize) : bytes_(size, kErased) {}

    uint32_t Size() const { return static_cast<uint32_t>(bytes_.size()); }
    bool Contains(uint32_t address, std::size_t count) const {
        return address <= Size() && count <= Size() - address;
    }
    // Caller checks Contains first.
    void Program(uint32_t address, std::span<const uint8_t> data);
    std::span<const uint8_t> Bytes() const { return bytes_; }
    uint64_t ProgrammedBytes() const { return programmed_; }

    // Throws SimFailure when the file cannot be written in full.
    void Save(const std::string& path) const;

private:
    static constexpr uint8_t kErased = 0xFF;
    std::vector<uint8_t> bytes_;
    uint64_t programmed_ = 0;
};

}  // namespace zantor::sim
