// zantor-cli's exit statuses, as --help lists them.
#pragma once

namespace zantor {

constexpr int kExitWritten = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;
constexpr int kExitInterrupted = 130;  // 128 + SIGINT, as shells report it

}  // namespace zantor
