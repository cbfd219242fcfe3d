#include "Win32FrontEndThread.h"

namespace zantor {

void Win32FrontEndThread::Post(std::function<void()> step) {
    std::lock_guard lock(mutex_);
    steps_.push_back(std::move(step));
    // The steps stay here, not in the message: a message to a window that
    // is gone is dropped by the system, and its step with it.
    if (!wakePending_) wakePending_ = PostMessageW(window_, message_, 0, 0) != FALSE;
}

void Win32FrontEndThread::RunPosted() {
    std::deque<std::function<void()>> due;
    {
        std::lock_guard lock(mutex_);
        wakePending_ = false;
        due.swap(steps_);
    }
    for (auto& step : due) step();
}

}  // namespace zantor
