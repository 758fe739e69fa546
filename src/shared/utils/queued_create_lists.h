#pragma once

#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

#include <algorithm>
#include <functional>
#include <memory>
#include <utility>

namespace korvella {

class ProviderContainer;

// The ids whose create to `collectionPath` ("/tasks") still waits in the container's offline queue; none when the
// container has no queue.
QSet<QString> queuedCreateIdsIn(ProviderContainer& container, const QString& collectionPath);

// `fetched` with the records of `held` whose create still waits in the offline queue (`queued`) and that `fetched`
// lacks, each at its place in `held`: until the queue sends them neither the server nor the cache has them, and
// a list read meanwhile must not lose them.
template <class T> QList<T> withQueuedCreates(QList<T> fetched, const QList<T>* held, const QSet<QString>& queued) {
    if (!held || queued.isEmpty())
        return fetched;
    QSet<QString> present;
    for (const T& item : fetched)
        if (queued.contains(item.id()))
            present.insert(item.id());
    for (qsizetype i = 0; i < held->size(); ++i) {
        const T& item = held->at(i);
        if (!queued.contains(item.id()) || present.contains(item.id()))
            continue;
        fetched.insert(std::clamp<qsizetype>(i, 0, fetched.size()), item);
        present.insert(item.id());
    }
    return fetched;
}

// Follows the offline queue for one list: `left` runs when a create the list may keep leaves the queue (sent, or
// given up), so the list asks the server again and a create the queue dropped goes. Once per list; nothing without
// a queue. The connection ends with the watch.
class QueuedCreateWatch {
public:
    QueuedCreateWatch();
    ~QueuedCreateWatch();
    QueuedCreateWatch(const QueuedCreateWatch&) = delete;
    QueuedCreateWatch& operator=(const QueuedCreateWatch&) = delete;

    void follow(ProviderContainer& container, const QString& collectionPath, std::function<void()> left);

    // `read` kept with the records of `held` whose create to `collectionPath` still waits in the queue, the list
    // followed so `left` runs once such a create leaves it.
    template <class T>
    QList<T> listed(ProviderContainer& container, const QString& collectionPath, QList<T> read, const QList<T>* held,
                    std::function<void()> left) {
        follow(container, collectionPath, std::move(left));
        return withQueuedCreates(std::move(read), held, queuedCreateIdsIn(container, collectionPath));
    }

private:
    std::unique_ptr<QObject> m_context;
    QSet<QString> m_queued;
    bool m_following = false;
};

} // namespace korvella
