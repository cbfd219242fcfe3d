// A symbolic link that lives as long as this object: a fixed name for the
// pseudo-terminal, whose own name changes from run to run.
#pragma once

#include <string>

namespace zantor::sim {

class SymbolicLink {
public:
    // Replaces an existing link at `path`; throws SimFailure when it cannot,
    // and refuses to replace anything that is not a symbolic link.
    SymbolicLink(const std::string& target, std::string path);
    SymbolicLink(const SymbolicLink&) = delete;
    SymbolicLink& operator=(const SymbolicLink&) = delete;
    ~SymbolicLink();

private:
    std::string path_;
};

}  // namespace zantor::sim
