#pragma once
// Slow work for a window (finding black bars, reading subtitles) on threads of its own, with the
// result handed back on the window's thread. The window never waits for a worker: when it goes,
// its workers are told to stop and are left to end on their own; what they find then reaches
// no one. A worker that hangs on a dead network share holds only itself.

#include <QObject>

#include <atomic>
#include <functional>
#include <memory>

class BackgroundWork : public QObject {
    Q_OBJECT
public:
    // What a worker hands back: run on the owner's thread, unless the owner is gone.
    using Delivery = std::function<void()>;
    // The work itself, on its own thread; it should give up soon once `cancelled` is true.
    using Work = std::function<Delivery(const std::atomic<bool>& cancelled)>;

    explicit BackgroundWork(QObject* parent = nullptr);
    ~BackgroundWork() override; // cancels every worker; waits for none

    // Starts `work` on a new thread. Works started earlier go on.
    void start(Work work);
    // Works whose delivery has not run yet.
    int running() const { return running_; }

signals:
    // After each delivery.
    void delivered();

private:
    struct Link;
    std::shared_ptr<Link> link_;
    int running_ = 0;
};
