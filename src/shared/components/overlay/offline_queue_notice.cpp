/*
 * Turns two kinds of offline queue failure into error toasts through a zero-sized widget. The
 * constructor defers subscribing to the event loop; from then on each failed operation reaches
 * showFailure, which builds its sentence from the HTTP method and the endpoint, while a queue that
 * could not be restored gets a fixed text. A failure with status 409 also calls the sync callback
 * held in m_syncNow.
 */
#include "shared/components/overlay/offline_queue_notice.h"

#include "core/async/detached.h"
#include "core/log/log.h"
#include "core/network/network_providers.h"
#include "core/services/service_providers.h"
#include "core/storage/offline_queue_service.h"
#include "data/sync/sync_providers.h"
#include "shared/components/overlay/toast_channel.h"

#include <QTimer>

#include <chrono>

namespace korvella {

namespace {
// The method is compared in upper case, so "patch" and "PATCH" both give "update". Any other
// method, an empty one included, falls back to "sync".
QString verbOf(const QString& method) {
    const QString m = method.toUpper();
    if (m == QLatin1String("POST"))
        return QStringLiteral("create");
    if (m == QLatin1String("PUT") || m == QLatin1String("PATCH"))
        return QStringLiteral("update");
    if (m == QLatin1String("DELETE"))
        return QStringLiteral("delete");
    return QStringLiteral("sync");
}

// The endpoint's first path segment, singular: /tasks/3?x=1 names a task; people stays people.
QString itemOf(const QString& endpoint) {
    // The query is cut before the slashes are looked at: in "/tasks?from=/a" the first segment
    // would otherwise be "tasks?from=".
    QString path = endpoint.section(QLatin1Char('?'), 0, 0);
    if (path.startsWith(QLatin1Char('/')))
        path.remove(0, 1);
    QString segment = path.section(QLatin1Char('/'), 0, 0);
    if (segment.isEmpty())
        return QStringLiteral("item");
    // The length check keeps a segment that is just "s" from becoming empty, which would leave a
    // gap in the sentence.
    if (segment.size() >= 2 && segment.endsWith(QLatin1Char('s')))
        segment.chop(1);
    return segment;
}
} // namespace

OfflineQueueNotice::OfflineQueueNotice(ProviderContainer& container, QWidget* parent)
    : OfflineQueueNotice(
          container, [] { detach(sharedSyncService().syncNow(), QStringLiteral("OfflineQueueNotice:")); }, parent) {}

OfflineQueueNotice::OfflineQueueNotice(ProviderContainer& container, std::function<void()> syncNow, QWidget* parent)
    : QWidget(parent)
    , m_container(container)
    , m_syncNow(std::move(syncNow)) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFixedSize(0, 0);
    // After the first frame, and only while still shown.
    QTimer::singleShot(0, this, [this] { subscribe(); });
}

QString OfflineQueueNotice::failureText(const FailedOperation& failure) {
    const QString what = verbOf(failure.operation.method) + QLatin1Char(' ') + itemOf(failure.operation.endpoint);
    if (failure.statusCode == 409)
        return QStringLiteral("Couldn't ") + what +
               QStringLiteral(" \u2014 it changed on another device. Pull to refresh and try again.");
    return QStringLiteral("Couldn't ") + what + QStringLiteral(" \u2014 ") + failure.reason;
}

QString OfflineQueueNotice::restoreFailureText() {
    return QStringLiteral("Pending offline changes could not be restored and were discarded. Recent edits made while "
                          "offline may be lost.");
}

// Runs from the timer, where no caller could handle an exception, so std::exception is caught and
// logged here.
void OfflineQueueNotice::subscribe() {
    try {
        const auto queue = m_container.read(offlineQueueServiceProvider);
        queue->subscribeFailed(this, [this](const FailedOperation& failure) { showFailure(failure); });
        queue->subscribeRestoreFailures(this, [this](const QueueRestoreFailure&) {
            showErrorToast(m_container, restoreFailureText(), {}, std::chrono::seconds(8));
        });
    } catch (const std::exception& e) {
        // Without the queue there is nothing to report, but a missing notice must leave a trace.
        logError(QStringLiteral("OfflineQueueNotice:"),
                 QStringLiteral("subscribing failed, no queue notices will show"), e);
    }
}

void OfflineQueueNotice::showFailure(const FailedOperation& failure) {
    showErrorToast(m_container, failureText(failure), {}, std::chrono::seconds(6));
    // A default-constructed callback means no sync; calling an empty std::function would throw,
    // hence the second test.
    if (failure.statusCode == 409 && m_syncNow)
        m_syncNow();
}

} // namespace korvella
