// The window's thread as a place for a job to post its events to.
#pragma once

#include "JobEvents.h"

class QObject;

namespace zantor {

class QtFrontEndThread final : public FrontEndThread {
public:
    // Construct in the window's thread; posted steps run there.
    QtFrontEndThread();
    // Steps still queued are dropped. Destroy only after every job that
    // posts here is gone.
    ~QtFrontEndThread() override;
    QtFrontEndThread(const QtFrontEndThread&) = delete;
    QtFrontEndThread& operator=(const QtFrontEndThread&) = delete;

    void Post(std::function<void()> step) override;

private:
    QObject* context_;
};

}  // namespace zantor
