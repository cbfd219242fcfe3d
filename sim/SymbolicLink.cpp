#include "SymbolicLink.h"

#include "JobEnd.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace zantor::sim {

SymbolicLink::SymbolicLink(const std::string& target, std::string path) : path_(std::move(path)) {
    struct stat existing{};
    if (lstat(path_.c_str(), &existing) == 0) {
        // A regular file there is someone's data, not a stale link of ours.
        if (!S_ISLNK(existing.st_mode))
            throw SimFailure("--link " + path_ + ": exists and is not a symbolic link");
        if (unlink(path_.c_str()) != 0)
            throw SimFailure("--link " + path_ + ": " + std::strerror(errno));
    }
    if (symlink(target.c_str(), path_.c_str()) != 0)
        throw SimFailure("--link " + path_ + ": " + std::strerror(errno));
}

SymbolicLink::~SymbolicLink() { unlink(path_.c_str()); }

}  // namespace zantor::sim
