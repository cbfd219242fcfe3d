// Ctrl-C and a request to terminate (SIGINT and SIGTERM), turned into a call
// on a thread of their own the moment they arrive, whatever the main thread
// is busy with.
#pragma once

#include <atomic>
#include <functional>
#include <thread>

namespace zantor {

class InterruptWatch {
public:
    // Construct before any other thread starts: the signals are blocked in
    // this thread and so in every thread it starts later.
    explicit InterruptWatch(std::function<void()> onInterrupt);
    ~InterruptWatch();
    InterruptWatch(const InterruptWatch&) = delete;
    InterruptWatch& operator=(const InterruptWatch&) = delete;

    bool Interrupted() const { return interrupted_.load(); }

private:
    void Watch();

    std::function<void()> onInterrupt_;
    std::atomic<bool> interrupted_{false};
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

}  // namespace zantor
