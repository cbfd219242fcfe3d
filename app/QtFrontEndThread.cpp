#include "QtFrontEndThread.h"

#include <QMetaObject>
#include <QObject>

namespace zantor {

QtFrontEndThread::QtFrontEndThread() : context_(new QObject) {}

QtFrontEndThread::~QtFrontEndThread() { delete context_; }

void QtFrontEndThread::Post(std::function<void()> step) {
    QMetaObject::invokeMethod(context_, std::move(step), Qt::QueuedConnection);
}

}  // namespace zantor
