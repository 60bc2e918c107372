#pragma once
// The estimate of a row in the quality mode rests on a sample encode: no rate says in advance
// what a constant quality costs. This measures, on a worker thread of its own and one row at a
// time, the picture's rate of every row that needs it (conversion::needsSample) and has no
// sample for its settings yet, and hands each result to the list, which shows the estimate.
//
// Lives on the list's (the window's) thread, which never waits on a sample: results come back as
// queued calls. The sample function runs on the worker and must honour `cancel`.

#include "MediaList.h"

#include <QObject>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <thread>

namespace medialist {

class QualitySampler : public QObject {
    Q_OBJECT
public:
    // The picture's bits per second for `input` converted with `settings`; nothing when it
    // cannot be measured.
    using SampleFunction = std::function<std::optional<int64_t>(
        const QString& input, const conversion::RowSettings& settings,
        const std::atomic<bool>& cancel)>;

    QualitySampler(MediaList* list, SampleFunction sample, QObject* parent = nullptr);
    // Cancels the sample under way and waits for its thread (it ends at its next frame).
    ~QualitySampler() override;

    // While held (a run converts and wants the cores), no sample starts; the one under way
    // goes on. Letting go looks for work again.
    void setHeld(bool held);
    // A sample is under way, or rows wait for one.
    bool busy() const;

private:
    struct Job;
    void lookSoon();
    void look();
    std::optional<int> nextRow() const;
    void finished(const Job* job, std::optional<int64_t> videoBitrate);

    MediaList* list_;
    SampleFunction sample_;
    std::unique_ptr<Job> job_; // the sample under way
    bool held_ = false;
    bool lookPending_ = false;
};

} // namespace medialist
