#include "GuiSynchronizer.h"

#include <QCoreApplication>
#include <QEvent>
#include <QMetaObject>
#include <QObject>
#include <QThread>

#include <mutex>
#include <thread>

namespace zantor {

GuiSynchronizer::GuiSynchronizer() : context_(new QObject) {}

GuiSynchronizer::~GuiSynchronizer() { Shutdown(); }

bool GuiSynchronizer::Run(const std::function<void()>& step) {
    std::shared_lock lock(posting_);
    if (stopped_.load()) return false;
    if (QThread::currentThread() == context_->thread()) {
        step();
        return true;
    }
    bool ran = false;
    QMetaObject::invokeMethod(
        context_,
        [&] {
            if (stopped_.load()) return;
            step();
            ran = true;
        },
        Qt::BlockingQueuedConnection);
    // A step dropped at shutdown also returns here, with `ran` still false.
    return ran;
}

void GuiSynchronizer::Shutdown() {
    if (context_ == nullptr) return;
    stopped_.store(true);
    // A job that holds the lock has posted or is about to post; dropping its
    // step wakes it, and it lets go. New jobs see `stopped_` and leave.
    while (!posting_.try_lock()) {
        QCoreApplication::removePostedEvents(context_, QEvent::MetaCall);
        std::this_thread::yield();
    }
    delete context_;
    context_ = nullptr;
    posting_.unlock();
}

}  // namespace zantor
