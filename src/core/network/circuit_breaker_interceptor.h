#pragma once

#include "core/network/circuit_breaker.h"
#include "core/network/interceptor.h"
#include "core/network/offline_write_queue.h"

#include <map>

namespace korvella {

// One breaker per first path segment: counts transient failures, refuses requests
// while open (queueing writes instead) and counts successes.
class CircuitBreakerInterceptor final : public Interceptor {
public:
    CircuitBreakerInterceptor(CircuitBreaker& sharedDefault, std::shared_ptr<OfflineWriteQueue> queue,
                              TimerFactory& timers = systemTimers(), NowMilliseconds now = systemNowMilliseconds());

    unsigned stages() const override { return requestStage | responseStage | errorStage; }
    QCoro::Task<RequestStep> onRequest(HttpRequest request) override;
    QCoro::Task<HttpResponse> onResponse(const HttpRequest& request, HttpResponse response) override;
    QCoro::Task<ErrorStep> onError(TransportFailure failure) override;

    // The key of a path: its first non-empty piece, without any query; empty for the shared default.
    static QString breakerKey(const QString& path);
    CircuitBreaker& breakerFor(const QString& path);

private:
    CircuitBreaker& m_default;
    std::shared_ptr<OfflineWriteQueue> m_queue;
    TimerFactory& m_timers;
    NowMilliseconds m_now;
    std::map<QString, std::unique_ptr<CircuitBreaker>> m_breakers;
};

} // namespace korvella
