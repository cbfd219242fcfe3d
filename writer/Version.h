// Zantor's version, as zantor-cli --version prints it and every report line names it.
#pragma once

namespace zantor {

constexpr const char* kVersion = "2.1";

}  // namespace zantor
