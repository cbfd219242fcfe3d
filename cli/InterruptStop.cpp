#include "InterruptStop.h"

#include "ExitStatus.h"

#include <cstdio>
#include <cstdlib>

namespace zantor {

InterruptStop::InterruptStop() : watch_([this] { OnInterrupt(); }) {}

void InterruptStop::AbortWith(std::function<void()> abort) {
    std::lock_guard lock(mutex_);
    abort_ = std::move(abort);
    if (watch_.Interrupted() && abort_) abort_();
}

void InterruptStop::OnInterrupt() {
    std::lock_guard lock(mutex_);
    if (abort_) {
        abort_();
        return;
    }
    std::fputs("zantor-cli: interrupted\n", stderr);
    // Neither destructors nor buffers: the main thread may be deep in a read.
    std::_Exit(kExitInterrupted);
}

}  // namespace zantor
