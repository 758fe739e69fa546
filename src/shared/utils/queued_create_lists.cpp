#include "shared/utils/queued_create_lists.h"

#include "core/log/log.h"
#include "core/services/service_providers.h"
#include "core/state/provider_container.h"
#include "core/storage/offline_queue_service.h"
#include "core/storage/queued_creates.h"

#include <QTimer>

namespace korvella {

namespace {
std::shared_ptr<OfflineQueueService> queueOf(ProviderContainer& container) {
    try {
        return container.read(offlineQueueServiceProvider);
    } catch (const std::exception&) {
        // A container without a queue (a test's, a window that never signs in) keeps nothing queued.
        return nullptr;
    }
}
} // namespace

QSet<QString> queuedCreateIdsIn(ProviderContainer& container, const QString& collectionPath) {
    const auto queue = queueOf(container);
    return queue ? queuedCreateIds(queue->operations(), collectionPath) : QSet<QString>{};
}

QueuedCreateWatch::QueuedCreateWatch() = default;
QueuedCreateWatch::~QueuedCreateWatch() = default;

void QueuedCreateWatch::follow(ProviderContainer& container, const QString& collectionPath,
                               std::function<void()> left) {
    if (m_following)
        return;
    const auto queue = queueOf(container);
    if (!queue)
        return;
    m_following = true;
    m_context = std::make_unique<QObject>();
    m_queued = queuedCreateIds(queue->operations(), collectionPath);
    QObject::connect(queue.get(), &OfflineQueueService::operationsChanged, m_context.get(),
                     [this, collectionPath, left = std::move(left)](const QList<QueuedOperation>& operations) {
                         QSet<QString> now = queuedCreateIds(operations, collectionPath);
                         const bool gone = !(m_queued - now).isEmpty();
                         m_queued = std::move(now);
                         // After the queue's own step: the read must not start inside its change.
                         if (gone && left)
                             QTimer::singleShot(0, m_context.get(), left);
                     });
}

} // namespace korvella
