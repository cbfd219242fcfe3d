#include "InputClash.h"

#include "Platform.h"

namespace zantor {

std::string OverwrittenInput(const std::string& output, const std::vector<InputFile>& inputs) {
    for (const InputFile& input : inputs)
        if (!input.path.empty() && SameFile(output, input.path)) return input.role;
    return {};
}

}  // namespace zantor
