#include "FlashImage.h"

#include "JobEnd.h"

#include <cerrno>
#include <cstring>
#include <fstream>

namespace zantor::sim {

void FlashImage::Program(uint32_t address, std::span<const uint8_t> data) {
    // Programming can only clear bits; setting them takes an erase.
    for (std::size_t i = 0; i < data.size(); ++i) bytes_[address + i] &= data[i];
    programmed_ += data.size();
}

void FlashImage::Save(const std::string& path) const {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes_.data()), static_cast<std::streamsize>(bytes_.size()));
    file.close();
    if (!file) throw SimFailure("cannot write the image to " + path + ": " + std::strerror(errno));
}

}  // namespace zantor::sim
