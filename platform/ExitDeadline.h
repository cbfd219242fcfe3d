// A bound on a program's last clean-up. A window's job is aborted at the
// close and its waits end at once, but a file that never ends, or a FIFO that
// no one opens for writing, holds the job's thread in a read or an open that
// no abort reaches: the process then ends all the same, once the time is up.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>

namespace zantor {

class ExitDeadline {
public:
    // Ends the process with `status` unless destroyed within `limit`.
    ExitDeadline(std::chrono::milliseconds limit, int status)
        : thread_([this, limit, status] {
              std::unique_lock lock(mutex_);
              if (!met_.wait_for(lock, limit, [this] { return done_; })) std::_Exit(status);
          }) {}
    ~ExitDeadline() {
        {
            std::lock_guard lock(mutex_);
            done_ = true;
        }
        met_.notify_all();
        thread_.join();
    }
    ExitDeadline(const ExitDeadline&) = delete;
    ExitDeadline& operator=(const ExitDeadline&) = delete;

private:
    std::mutex mutex_;
    std::condition_variable met_;
    bool done_ = false;
    std::thread thread_;  // last: starts once the rest is in place
};

}  // namespace zantor
