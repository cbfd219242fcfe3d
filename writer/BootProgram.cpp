#include "BootProgram.h"

#include "Platform.h"
#include "classic/ClassicProtocol.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

namespace zantor {

bool ReadBootProgram(const std::string& path, std::vector<uint8_t>& program, std::string& error) {
    program.assign(classic::kBootProgramSize, 0x00);
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(OpenFile(path, "rb"), std::fclose);
    if (!file) {
        error = path + ": cannot be opened: " + std::strerror(errno);
        return false;
    }
    const std::size_t got = std::fread(program.data(), 1, program.size(), file.get());
    if (std::ferror(file.get())) {
        error = path + ": read failed: " + std::strerror(errno);
        return false;
    }
    if (got == 0) {
        error = path + ": the boot program file is empty";
        return false;
    }
    return true;
}

}  // namespace zantor
