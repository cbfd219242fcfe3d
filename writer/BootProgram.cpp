#include "BootProgram.h"

#include "Platform.h"
#include "classic/ClassicProtocol.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

namespace zantor {

bool ReadBootProgram(const std::string& path, std::vector<uint8_t>& program, std::string& error,
                     std::string& note) {
    note.clear();
    program.assign(classic::kBootProgramSize, 0x00);
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(OpenFile(path, "rb"), std::fclose);
    if (!file) {
        error = path + ": cannot be opened: " + std::strerror(errno);
        return false;
    }
    const std::size_t got = std::fread(program.data(), 1, program.size(), file.get());
    const bool longer = got == program.size() && std::fgetc(file.get()) != EOF;
    if (std::ferror(file.get())) {
        error = path + ": read failed: " + std::strerror(errno);
        return false;
    }
    if (got == 0) {
        error = path + ": the boot program file is empty";
        return false;
    }
    const std::string wanted = std::to_string(classic::kBootProgramSize);
    if (got < program.size()) {
        note = path + ": the boot program file has " + std::to_string(got) + " bytes, not " + wanted +
               ": padded with 0x00 to " + wanted;
    } else if (longer) {
        // Where the length cannot be told (a pipe), "more than" is still true.
        const long size = std::fseek(file.get(), 0, SEEK_END) == 0 ? std::ftell(file.get()) : -1;
        const std::string has = size > 0 ? std::to_string(size) : "more than " + wanted;
        note = path + ": the boot program file has " + has + " bytes, not " + wanted + ": cut to its first " + wanted;
    }
    return true;
}

}  // namespace zantor
