// The simulated chip's flash: 512 KiB, erased (0xFF) until programmed.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace zantor::sim {

class FlashImage {
public:
    static constexpr uint32_t kSize = 0x80000;

    FlashImage() : bytes_(kSize, kErased) {}

    bool Contains(uint32_t address, std::size_t count) const {
        return address <= kSize && count <= kSize - address;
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
