#include "FileBytes.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace zantor {

LoadOutcome ReadStreamBytes(std::FILE* file, std::vector<uint8_t>& bytes, std::string& why) {
    bytes.clear();
    uint8_t chunk[65536];
    for (;;) {
        const std::size_t got = std::fread(chunk, 1, sizeof chunk, file);
        bytes.insert(bytes.end(), chunk, chunk + got);
        if (bytes.size() > kLargestProgramFile) {
            why = "larger than " + std::to_string(kLargestProgramFile >> 20) + " MiB: not a program for these chips";
            return LoadOutcome::FormatError;
        }
        if (got < sizeof chunk) break;
    }
    if (std::ferror(file)) {
        why = std::string("read failed: ") + std::strerror(errno);
        return LoadOutcome::ReadError;
    }
    return LoadOutcome::Loaded;
}

}  // namespace zantor
