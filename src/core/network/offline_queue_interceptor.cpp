/*
 * Diverts writes that cannot go to the server now into the offline queue, at two points of a
 * request's life. The request stage stores a write before it is sent; the error stage stores one
 * whose sending failed for a network reason. Both go through queueWrite, and a stored write still
 * ends for its caller as a failure, marked with OfflineQueuedMarker. Requests that isQueueable
 * turns down, and replays from the queue, pass both stages unchanged.
 */
#include "core/network/offline_queue_interceptor.h"

#include "core/log/log.h"
#include "core/network/request_paths.h"
#include "core/network/write_targets.h"

namespace korvella {

TransportFailure offlineQueuedFailure(const HttpRequest& request) {
    return TransportFailure(request, TransportFailureKind::connectionError,
                            QStringLiteral("OFFLINE_QUEUED: Operation queued for sync."), std::nullopt,
                            OfflineQueuedMarker{});
}

// Both references are used across the co_await, so the caller must keep the queue and the request
// alive until the task completes.
QCoro::Task<std::optional<TransportFailure>> queueWrite(OfflineWriteQueue& queue, const HttpRequest& request) {
    const QString method = request.method.toUpper();
    const QString name = queuedOperationName(request.path, method);
    try {
        // The full query goes with the operation, so the replay sends the same request.
        co_await queue.enqueue(request.data, request.pathWithQuery(),
                               request.headers.value(QStringLiteral("Idempotency-Key")), method, name);
    } catch (const std::exception& error) {
        logError(QStringLiteral("[Offline]"),
                 QStringLiteral("Could not queue ") + method + QLatin1Char(' ') + request.pathPart(), error);
        co_return std::nullopt;
    }
    logLine(QStringLiteral("[Offline] Queued ") + method + QLatin1Char(' ') + request.pathPart() +
            QStringLiteral(" (") + name + QLatin1Char(')'));
    co_return offlineQueuedFailure(request);
}

namespace {
// An unknown failure counts as a network one only without a response; with one, the server has
// answered and the write is not queued.
bool isNetworkFailure(const TransportFailure& failure) {
    return isNetworkKind(failure.kind()) ||
           (failure.kind() == TransportFailureKind::unknown && !failure.response().has_value());
}
} // namespace

OfflineQueueInterceptor::OfflineQueueInterceptor(std::function<bool()> isOnline,
                                                 std::shared_ptr<OfflineWriteQueue> queue)
    : m_isOnline(std::move(isOnline))
    , m_queue(std::move(queue)) {}

QCoro::Task<RequestStep> OfflineQueueInterceptor::onRequest(HttpRequest request) {
    // A replay goes on even while offline: enqueue appends, so storing it here would add the same
    // write a second time.
    if (!requestPaths::isQueueable(request) || request.extra.isQueueReplay) {
        co_return RequestStep::next(std::move(request));
    }
    // Online, a write of a record whose earlier writes are still queued waits behind them: sent now, it would
    // reach the server before them and be overwritten by the older state.
    if (m_isOnline() && (!m_queue || !m_queue->holdsWritesFor(writeTargets(request)))) {
        co_return RequestStep::next(std::move(request));
    }
    // This copy of the pointer keeps the queue alive while the coroutine is suspended.
    const auto queue = m_queue;
    if (auto queued = co_await queueWrite(*queue, request)) {
        co_return RequestStep::endCall(std::move(*queued));
    }
    // The same failure kind as for a queued write but without the marker, so the caller can tell
    // that nothing was stored.
    co_return RequestStep::endCall(TransportFailure(request, TransportFailureKind::connectionError,
                                                    QStringLiteral("Offline, and the write could not be queued")));
}

QCoro::Task<ErrorStep> OfflineQueueInterceptor::onError(TransportFailure failure) {
    if (!requestPaths::isQueueable(failure.request()) || failure.request().extra.isQueueReplay ||
        !isNetworkFailure(failure)) {
        co_return ErrorStep::next(std::move(failure));
    }
    const auto queue = m_queue;
    if (auto queued = co_await queueWrite(*queue, failure.request())) {
        co_return ErrorStep::fail(std::move(*queued));
    }
    // queueWrite only read the request, so the original failure goes on whole.
    co_return ErrorStep::next(std::move(failure));
}

} // namespace korvella
