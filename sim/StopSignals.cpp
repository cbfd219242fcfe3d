#include "StopSignals.h"

#include "JobEnd.h"

#include <cerrno>
#include <cstring>
#include <poll.h>
#include <string>
#include <sys/signalfd.h>

namespace zantor::sim {

namespace {

sigset_t StopSet() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGHUP);
    return set;
}

}  // namespace

StopSignals::StopSignals() {
    const sigset_t set = StopSet();
    if (sigprocmask(SIG_BLOCK, &set, &previous_) != 0)
        throw SimFailure(std::string("sigprocmask: ") + std::strerror(errno));
    fd_ = UniqueFd(signalfd(-1, &set, SFD_NONBLOCK | SFD_CLOEXEC));
    if (!fd_.Valid()) {
        sigprocmask(SIG_SETMASK, &previous_, nullptr);
        throw SimFailure(std::string("signalfd: ") + std::strerror(errno));
    }
}

StopSignals::~StopSignals() {
    fd_.Reset();
    sigprocmask(SIG_SETMASK, &previous_, nullptr);
}

void StopSignals::ThrowIfRaised() const {
    signalfd_siginfo info{};
    if (::read(Fd(), &info, sizeof info) == static_cast<ssize_t>(sizeof info))
        throw SimFailure(std::string("stopped by signal ") + strsignal(static_cast<int>(info.ssi_signo)));
}

}  // namespace zantor::sim
