#include "core/network/retry_interceptor.h"

#include "core/async/timers.h"
#include "core/network/api_client.h"
#include "core/network/request_paths.h"

#include <QRandomGenerator>

#include <algorithm>
#include <cmath>

namespace korvella {

UniformRandom systemUniformRandom() {
    return [] { return QRandomGenerator::global()->generateDouble(); };
}

RetryInterceptor::RetryInterceptor(std::shared_ptr<HttpTransport> transport, RetryOptions options, UniformRandom random,
                                   TimerFactory& timers)
    : m_transport(std::move(transport))
    , m_options(options)
    , m_random(std::move(random))
    , m_timers(timers)
    , m_context(std::make_unique<QObject>()) {}

RetryInterceptor::~RetryInterceptor() = default;

std::chrono::milliseconds RetryInterceptor::backoff(int previousRetries, double random, const RetryOptions& options) {
    const double factor = 0.75 + 0.5 * random;
    const double raw =
        static_cast<double>(options.baseDelay.count()) * std::pow(options.multiplier, previousRetries) * factor;
    const double capped = std::min(raw, static_cast<double>(options.maxDelay.count()));
    return std::chrono::milliseconds(static_cast<std::int64_t>(std::floor(capped)));
}

bool RetryInterceptor::isRetryable(const TransportFailure& failure) {
    const HttpRequest& request = failure.request();
    if (requestPaths::isWriteMethod(request.method) && !request.headers.contains(QStringLiteral("Idempotency-Key"))) {
        return false;
    }
    if (isNetworkKind(failure.kind())) {
        return true;
    }
    const auto status = failure.statusCode();
    return failure.kind() == TransportFailureKind::badResponse && status && *status >= 500 && *status <= 599;
}

QCoro::Task<ErrorStep> RetryInterceptor::onError(TransportFailure failure) {
    if (failure.request().extra.skipRetry) {
        co_return ErrorStep::next(std::move(failure));
    }
    const auto transport = m_transport;
    QObject* context = m_context.get();
    while (true) {
        const int n = failure.request().extra.retryCount.value_or(0);
        if (n >= m_options.maxRetries || !isRetryable(failure)) {
            co_return ErrorStep::next(std::move(failure));
        }
        co_await sleepFor(m_timers, context, backoff(n, m_random(), m_options));
        HttpRequest again = failure.request();
        again.extra.retryCount = n + 1;
        try {
            HttpResponse response = co_await sendChecked(*transport, std::move(again));
            co_return ErrorStep::resolve(std::move(response));
        } catch (TransportFailure& next) {
            failure = std::move(next);
        }
    }
}

} // namespace korvella
