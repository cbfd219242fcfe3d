// The window's thread as a place for a job to post its events to: a step is
// queued here and the window is woken with a message to run it.
#pragma once

#include "JobEvents.h"

#include <windows.h>

#include <deque>
#include <functional>
#include <mutex>

namespace zantor {

class Win32FrontEndThread final : public FrontEndThread {
public:
    // `window` belongs to this thread; its window procedure calls RunPosted
    // when it receives `message`.
    Win32FrontEndThread(HWND window, UINT message) : window_(window), message_(message) {}
    // Steps still queued are dropped. Destroy only after every job that
    // posts here is gone.
    ~Win32FrontEndThread() override = default;
    Win32FrontEndThread(const Win32FrontEndThread&) = delete;
    Win32FrontEndThread& operator=(const Win32FrontEndThread&) = delete;

    void Post(std::function<void()> step) override;
    // In the window's thread: runs the steps queued so far, in order.
    void RunPosted();

private:
    HWND window_;
    UINT message_;
    std::mutex mutex_;
    std::deque<std::function<void()>> steps_;
    // One wake-up message at a time is enough; one that could not be posted
    // (a full queue) is tried again with the next step.
    bool wakePending_ = false;
};

}  // namespace zantor
