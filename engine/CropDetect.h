#pragma once
// Finds the black bars around a picture: above and below it (a wide film in a taller frame,
// "letterbox") and at its sides ("pillarbox"). Pictures are sampled across the whole file and
// the content is what any of them shows outside black, so one dark scene does not crop the
// others. Decoding takes a while: call it on a worker thread.

#include <QRect>
#include <QSize>
#include <QString>

#include <atomic>

namespace engine {

struct BlackBorders {
    QSize picture;   // the upright picture (the source's display rotation applied)
    QRect content;   // in the upright picture, even offsets and sizes; all of it when no bars
    int samples = 0; // pictures looked at
    bool found() const { return content != QRect(QPoint(0, 0), picture); }
};

// `samples` pictures at even steps over the file (from its start when its length is unknown).
// Throws EngineError for a file that does not open or has no picture, and TaskStopped once
// `cancelled` became true (it is asked inside every read).
BlackBorders detectBlackBorders(const QString& file, const std::atomic<bool>* cancelled = nullptr,
                                int samples = 12);

} // namespace engine
