#include "BackgroundWork.h"

#include <QMetaObject>

#include <mutex>
#include <thread>

// What the workers share with their owner. A worker reaches the owner only under `mutex`,
// which the owner takes only when it goes: so a worker that outlives it touches nothing of it.
struct BackgroundWork::Link {
    std::mutex mutex;
    BackgroundWork* owner = nullptr;
    std::atomic<bool> cancelled{false};
};

BackgroundWork::BackgroundWork(QObject* parent) : QObject(parent), link_(std::make_shared<Link>()) {
    link_->owner = this;
}

BackgroundWork::~BackgroundWork() {
    link_->cancelled = true;
    const std::lock_guard lock(link_->mutex);
    link_->owner = nullptr;
}

void BackgroundWork::start(Work work) {
    ++running_;
    std::thread([link = link_, work = std::move(work)] {
        Delivery delivery;
        try {
            delivery = work(link->cancelled);
        } catch (...) {
            // A work reports its own failures in its delivery; anything else is dropped.
        }
        const std::lock_guard lock(link->mutex);
        if (BackgroundWork* owner = link->owner) {
            QMetaObject::invokeMethod(
                owner,
                [owner, delivery = std::move(delivery)] {
                    --owner->running_;
                    if (delivery)
                        delivery();
                    emit owner->delivered();
                },
                Qt::QueuedConnection);
        }
    }).detach();
}
