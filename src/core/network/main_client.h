#pragma once

#include "core/network/api_client.h"
#include "core/network/auth_interceptor.h"
#include "core/network/circuit_breaker.h"
#include "core/network/offline_write_queue.h"
#include "core/network/retry_interceptor.h"
#include "core/network/session_access.h"

#include <functional>
#include <memory>

namespace korvella {

// What the main client is built from; tests replace the transport, time and randomness.
struct MainClientParts {
    QString baseUrl;
    std::shared_ptr<HttpTransport> transport;
    std::function<bool()> isOnline;
    std::shared_ptr<OfflineWriteQueue> queue;
    std::shared_ptr<SessionAccess> session;
    CircuitBreaker* sharedDefaultBreaker = nullptr; // the process-wide one when null
    TimerFactory* timers = nullptr;                 // the system timers when null
    NowMilliseconds now = systemNowMilliseconds();
    UniformRandom random = systemUniformRandom();
    BreadcrumbSink breadcrumbs = logBreadcrumbs();
};

// The main client: 30-second time-outs, the JSON and User-Agent headers, and the five
// interceptors in order (idempotency, offline queue, circuit breaker, retry, authorisation), behind the
// version rebase, which takes part in the error stage only.
std::shared_ptr<ApiClient> createMainClient(MainClientParts parts);

// A client without interceptors: base URL and the User-Agent, with the given time-outs.
std::shared_ptr<ApiClient> createBareClient(QString baseUrl, std::shared_ptr<HttpTransport> transport,
                                            std::chrono::milliseconds timeouts = std::chrono::milliseconds(0));

} // namespace korvella
