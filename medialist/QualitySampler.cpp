#include "QualitySampler.h"

#include <QMetaObject>

namespace medialist {

// One sample: what it measures, and its thread. The sampler owns it and joins the thread before
// letting it go: when the thread's result arrives (its last act is to queue it), or when the
// sampler ends (after cancelling it).
struct QualitySampler::Job {
    QString input;
    conversion::RowSettings settings;
    std::atomic<bool> cancel{false};
    std::thread thread;

    void join() {
        if (thread.joinable())
            thread.join();
    }
};

QualitySampler::QualitySampler(MediaList* list, SampleFunction sample, QObject* parent)
    : QObject(parent), list_(list), sample_(std::move(sample)) {
    connect(list, &MediaList::rowsInserted, this, &QualitySampler::lookSoon);
    connect(list, &MediaList::rowsChanged, this, [this](int, int, RowParts parts) {
        // a settings change may want a new sample; a sample's own result, progress, ends not
        if (parts & RowPart::Settings)
            lookSoon();
    });
}

QualitySampler::~QualitySampler() {
    if (!job_)
        return;
    job_->cancel.store(true);
    job_->join(); // a result it queued meanwhile goes with this object
}

void QualitySampler::setHeld(bool held) {
    held_ = held;
    if (!held_)
        lookSoon();
}

bool QualitySampler::busy() const {
    return job_ != nullptr || nextRow().has_value();
}

void QualitySampler::lookSoon() {
    // several changes in one turn of the event loop look once
    if (lookPending_)
        return;
    lookPending_ = true;
    QMetaObject::invokeMethod(this, &QualitySampler::look, Qt::QueuedConnection);
}

std::optional<int> QualitySampler::nextRow() const {
    for (int i = 0; i < list_->size(); ++i) {
        const MediaRow& r = list_->at(i);
        if (!r.probe.convertible() || !conversion::needsSample(r.settings, sourceFactsOf(r.probe)))
            continue;
        if (r.sample && conversion::samePicture(r.sample->settings, r.settings))
            continue;
        return i;
    }
    return std::nullopt;
}

void QualitySampler::look() {
    lookPending_ = false;
    if (job_ || held_)
        return;
    const auto row = nextRow();
    if (!row)
        return;
    job_ = std::make_unique<Job>();
    job_->input = list_->at(*row).inputPath;
    job_->settings = list_->at(*row).settings;
    Job* job = job_.get(); // lives until its thread is joined
    job->thread = std::thread([this, job, sample = sample_] {
        std::optional<int64_t> result;
        if (!job->cancel.load())
            result = sample(job->input, job->settings, job->cancel);
        if (job->cancel.load())
            return; // the sampler is going
        QMetaObject::invokeMethod(
            this, [this, job, result] { finished(job, result); }, Qt::QueuedConnection);
    });
}

void QualitySampler::finished(const Job* done, std::optional<int64_t> videoBitrate) {
    if (job_.get() != done)
        return;
    job_->join();
    const std::unique_ptr<Job> job = std::move(job_);
    // A sample that could not be measured is kept as such, so the row is not tried again
    // until its settings change.
    list_->setSampledVideoBitrate(job->input, job->settings,
                                  videoBitrate && *videoBitrate > 0 ? *videoBitrate : -1);
    lookSoon();
}

} // namespace medialist
