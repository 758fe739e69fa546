/*
 * Assembles API clients: the main one with its interceptor chain and a bare one with none.
 * createMainClient owns its parts and moves out of them as it goes, so the order of its statements
 * matters: the transport is wrapped first, then shared with the interceptors that send by
 * themselves, and given to the client last.
 */
#include "core/network/main_client.h"

#include "core/network/circuit_breaker_interceptor.h"
#include "core/network/idempotency_interceptor.h"
#include "core/network/offline_queue_interceptor.h"
#include "core/network/version_rebase_interceptor.h"

namespace korvella {

std::shared_ptr<ApiClient> createMainClient(MainClientParts parts) {
    using namespace std::chrono_literals;
    // The circuit breaker interceptor keeps references to both objects, so a timer factory or
    // breaker passed in must outlive the client.
    TimerFactory& timers = parts.timers ? *parts.timers : systemTimers();
    CircuitBreaker& sharedDefault = parts.sharedDefaultBreaker ? *parts.sharedDefaultBreaker : defaultCircuitBreaker();

    ClientOptions options;
    options.baseUrl = parts.baseUrl;
    options.connectTimeout = 30s;
    options.receiveTimeout = 30s;
    options.headers = HttpHeaders{{QStringLiteral("Content-Type"), QStringLiteral("application/json")},
                                  {QStringLiteral("Accept"), QStringLiteral("application/json")},
                                  {QStringLiteral("User-Agent"), korvellaUserAgent()}};

    const QString baseUrl = parts.baseUrl;
    // Every send, the retries and repeats included, tells the queue which versions this client's writes made.
    if (parts.queue) {
        // This must precede the list below: an interceptor given the unwrapped transport would
        // send its repeats past the recorder. The old pointer is moved into the wrapper before the
        // new one is assigned.
        parts.transport = std::make_shared<OwnVersionRecorder>(std::move(parts.transport), parts.queue);
    }
    // Parts used by several elements (queue, transport, now) are copied; those moved here serve
    // one element each.
    std::vector<std::shared_ptr<Interceptor>> interceptors{
        // First among the error steps, so a rebased write that meets a network failure is queued as such.
        std::make_shared<VersionRebaseInterceptor>(parts.queue, parts.transport),
        std::make_shared<IdempotencyInterceptor>(),
        std::make_shared<OfflineQueueInterceptor>(std::move(parts.isOnline), parts.queue),
        std::make_shared<CircuitBreakerInterceptor>(sharedDefault, parts.queue, timers, parts.now),
        std::make_shared<RetryInterceptor>(parts.transport, RetryOptions{}, std::move(parts.random), timers),
        std::make_shared<AuthInterceptor>(
            std::move(parts.session), parts.transport, [baseUrl] { return baseUrl; }, parts.now,
            std::move(parts.breadcrumbs)),
    };
    // The last use of the transport; moving it any earlier would leave a null pointer for those
    // that still need it.
    return std::make_shared<ApiClient>(std::move(options), std::move(parts.transport), std::move(interceptors));
}

std::shared_ptr<ApiClient> createBareClient(QString baseUrl, std::shared_ptr<HttpTransport> transport,
                                            std::chrono::milliseconds timeouts) {
    ClientOptions options;
    options.baseUrl = std::move(baseUrl);
    options.connectTimeout = timeouts;
    options.receiveTimeout = timeouts;
    // No JSON Content-Type or Accept is preset here, unlike in the main client.
    options.headers = HttpHeaders{{QStringLiteral("User-Agent"), korvellaUserAgent()}};
    return std::make_shared<ApiClient>(std::move(options), std::move(transport));
}

} // namespace korvella
