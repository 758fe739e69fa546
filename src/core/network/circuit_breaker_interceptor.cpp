/*
 * Turns requests away from a failing part of the server and keeps score of how calls end.
 * onRequest asks the breaker for the request's path whether the call may go out; onResponse and
 * onError report to the breaker found from the same path, so the stages share their state through
 * breakerFor. A refused write may be parked in the offline queue, and any other refusal goes to
 * the error stage as a cancelled failure.
 */
#include "core/network/circuit_breaker_interceptor.h"

#include "core/network/offline_queue_interceptor.h"
#include "core/network/request_paths.h"

namespace korvella {

CircuitBreakerInterceptor::CircuitBreakerInterceptor(CircuitBreaker& sharedDefault,
                                                     std::shared_ptr<OfflineWriteQueue> queue, TimerFactory& timers,
                                                     NowMilliseconds now)
    : m_default(sharedDefault)
    , m_queue(std::move(queue))
    , m_timers(timers)
    , m_now(std::move(now)) {}

QString CircuitBreakerInterceptor::breakerKey(const QString& path) {
    // The query is not part of the key: reads of /tasks?limit=5 count against tasks.
    const qsizetype q = path.indexOf(QLatin1Char('?'));
    const QString part = q < 0 ? path : path.left(q);
    // The loop returns on its first pass: "/tasks/7?limit=5" gives "tasks". "/" has no piece and
    // gives the empty key.
    for (const QString& piece : part.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        return piece;
    }
    return {};
}

CircuitBreaker& CircuitBreakerInterceptor::breakerFor(const QString& path) {
    const QString key = breakerKey(path);
    if (key.isEmpty()) {
        return m_default;
    }
    // The lookup makes an empty slot for a new key. Each breaker has its own heap object, so
    // references handed out earlier stay valid as the map grows.
    auto& slot = m_breakers[key];
    if (!slot) {
        slot = std::make_unique<CircuitBreaker>(m_timers, m_now);
    }
    return *slot;
}

QCoro::Task<RequestStep> CircuitBreakerInterceptor::onRequest(HttpRequest request) {
    if (breakerFor(request.path).allowRequest()) {
        co_return RequestStep::next(std::move(request));
    }
    if (requestPaths::isQueueable(request) && !request.extra.isQueueReplay) {
        // The local copy keeps the queue alive across the co_await. If queueWrite returns nothing,
        // the plain refusal below is used.
        const auto queue = m_queue;
        if (auto queued = co_await queueWrite(*queue, request)) {
            co_return RequestStep::endCall(std::move(*queued));
        }
    }
    co_return RequestStep::toErrorStage(TransportFailure(
        request, TransportFailureKind::cancelled,
        QStringLiteral("This feature is temporarily unavailable. It should recover in about 30 seconds.")));
}

QCoro::Task<HttpResponse> CircuitBreakerInterceptor::onResponse(const HttpRequest& request, HttpResponse response) {
    breakerFor(request.path).recordSuccess();
    co_return response;
}

QCoro::Task<ErrorStep> CircuitBreakerInterceptor::onError(TransportFailure failure) {
    const auto status = failure.statusCode();
    // Among bad responses a 503 counts and a 404 does not.
    const bool transient = isNetworkKind(failure.kind()) ||
                           (failure.kind() == TransportFailureKind::badResponse && status && *status >= 500);
    if (transient) {
        breakerFor(failure.request().path).recordFailure();
    }
    co_return ErrorStep::next(std::move(failure));
}

} // namespace korvella
