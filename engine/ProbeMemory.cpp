#include "ProbeMemory.h"

#include <QHash>

#include <mutex>

namespace engine::probememory {
namespace {

// Enough for every file of a long session; beyond it the oldest knowledge matters least, and
// forgetting it only means the run, not AddTask, reports the file.
constexpr qsizetype kMostRemembered = 4096;

std::mutex& mutex() {
    static std::mutex m;
    return m;
}
QHash<QString, QString>& refusals() {
    static QHash<QString, QString> map;
    return map;
}

} // namespace

void remember(const QString& fileName, const QString& refusal) {
    std::lock_guard lock(mutex());
    QHash<QString, QString>& map = refusals();
    if (refusal.isEmpty()) {
        map.remove(fileName);
        return;
    }
    if (map.size() >= kMostRemembered)
        map.clear();
    map.insert(fileName, refusal);
}

std::optional<QString> refusalOf(const QString& fileName) {
    std::lock_guard lock(mutex());
    const auto it = refusals().constFind(fileName);
    if (it == refusals().cend())
        return std::nullopt;
    return *it;
}

} // namespace engine::probememory
