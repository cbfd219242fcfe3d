// Runs a job's steps in the window's thread while the job's thread waits.
#pragma once

#include "JobControls.h"

#include <atomic>
#include <shared_mutex>

class QObject;

namespace zantor {

class GuiSynchronizer : public Synchronizer {
public:
    // Construct in the window's thread; steps run in that thread.
    GuiSynchronizer();
    ~GuiSynchronizer() override;

    bool Run(const std::function<void()>& step) override;

    // Window's thread only. From here on nothing runs; jobs that are waiting
    // for a step get false at once.
    void Shutdown();
    bool IsShutDown() const { return stopped_.load(); }

private:
    // Steps are queued to this object; deleting it drops the queued steps,
    // which wakes the jobs that wait for them.
    QObject* context_;
    std::atomic<bool> stopped_{false};
    // Held shared while a job posts and waits, so that the context is not
    // deleted under a post.
    std::shared_mutex posting_;
};

}  // namespace zantor
