#include "InterruptWatch.h"

#include <csignal>
#include <ctime>
#include <pthread.h>

namespace zantor {

namespace {

// How often the watcher looks whether it should stop.
constexpr long kStopCheckNanoseconds = 50'000'000;

sigset_t InterruptSignals() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    return set;
}

}  // namespace

InterruptWatch::InterruptWatch(std::function<void()> onInterrupt) : onInterrupt_(std::move(onInterrupt)) {
    const sigset_t set = InterruptSignals();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    thread_ = std::thread([this] { Watch(); });
}

InterruptWatch::~InterruptWatch() {
    stop_.store(true);
    thread_.join();
}

void InterruptWatch::Watch() {
    const sigset_t set = InterruptSignals();
    const timespec tick{0, kStopCheckNanoseconds};
    while (!stop_.load()) {
        if (sigtimedwait(&set, nullptr, &tick) < 0) continue;
        // Later signals are taken and dropped: the abort is already under way.
        if (!interrupted_.exchange(true)) onInterrupt_();
    }
}

}  // namespace zantor
