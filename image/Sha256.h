// SHA-256 (FIPS 180-4) of a program file, so that a record names exactly
// which file went into a board.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace zantor {

class Sha256 {
public:
    Sha256();
    void Add(const uint8_t* data, std::size_t size);
    // 64 lower-case hex digits; the object is spent afterwards.
    std::string HexDigest();

private:
    void Block(const uint8_t* block);

    std::array<uint32_t, 8> state_;
    std::array<uint8_t, 64> buffer_{};
    std::size_t buffered_ = 0;
    uint64_t length_ = 0;  // bytes added
};

// The digest of the file at `path`; empty when it cannot be read.
std::string FileSha256(const std::string& path);

}  // namespace zantor
