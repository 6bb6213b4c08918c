#include "ui_thread_queue.h"

#include <QMetaObject>
#include <QObject>
#include <QThread>

namespace stillpoint {

void UiThreadQueue::submit(std::function<void()> call) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        queue_.push_back(std::move(call));
    }
    if (QThread::currentThread() == owner_->thread()) {
        if (!draining_) drain();
    } else {
        wake();
    }
}

void UiThreadQueue::post(std::function<void()> call) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        queue_.push_back(std::move(call));
    }
    wake();
}

void UiThreadQueue::wake() {
    QMetaObject::invokeMethod(owner_, [this] { drain(); }, Qt::QueuedConnection);
}

void UiThreadQueue::drain() {
    if (draining_) return;
    draining_ = true;
    for (;;) {
        std::function<void()> call;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (queue_.empty()) break;
            call = std::move(queue_.front());
            queue_.pop_front();
        }
        call();
    }
    draining_ = false;
}

}  // namespace stillpoint
