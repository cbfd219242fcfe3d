/*
 * Creates a scratch folder, builds the simulator's command line around it and starts the child,
 * then reads back the flash image and statistics found there. The child is given both paths as
 * arguments, so what the readers return is settled only once it has exited. A missing file reads
 * as empty.
 */
#include "SimRun.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <stdlib.h>

namespace zantor::simtest {

SimRun::SimRun(const std::string& device, std::vector<std::string> extra) {
    std::string pattern = (std::filesystem::temp_directory_path() / "zantor-sim-test-XXXXXX").string();
    if (mkdtemp(pattern.data())) dir_ = pattern;
    image_ = dir_ / "flash.bin";
    std::vector<std::string> args{"--device", device, "--image", image_.string(), "--stats", StatsPath().string()};
    // A network port is opened by its name; a link to the line would mislead.
    if (std::find(extra.begin(), extra.end(), "--rfc2217") == extra.end())
        args.insert(args.end(), {"--link", LinkPath().string()});
    if (std::find(extra.begin(), extra.end(), "--wait") == extra.end()) extra.insert(extra.end(), {"--wait", "5"});
    args.insert(args.end(), extra.begin(), extra.end());
    process_ = std::make_unique<SimProcess>(args);
}

SimRun::~SimRun() {
    // The child must be gone before its folder is removed, or it could still write there. The
    // error_code overload keeps a failed removal from throwing out of the destructor.
    process_.reset();
    std::error_code ignored;
    if (!dir_.empty()) std::filesystem::remove_all(dir_, ignored);
}

Bytes SimRun::Image() const {
    std::ifstream file(image_, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

std::map<std::string, std::string> SimRun::Stats() const {
    std::map<std::string, std::string> stats;
    std::ifstream file(StatsPath());
    std::string name, value;
    while (file >> name >> value) stats[name] = value;
    return stats;
}

long FirstDifference(const Bytes& a, const Bytes& b) {
    if (a == b) return -1;
    // When one is a prefix of the other, the result is the shorter length: {1, 2} against {1, 2,
    // 3} gives 2.
    const auto [left, right] = std::mismatch(a.begin(), a.end(), b.begin(), b.end());
    return static_cast<long>(left - a.begin());
}

}  // namespace zantor::simtest
