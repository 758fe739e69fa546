#pragma once

#include "core/network/main_client.h"
#include "support/manual_timers.h"

#include <functional>
#include <memory>

namespace korvella::test {

// The main client as the interceptor tests build it: a transport they script, time moved by hand, a fixed
// random factor for the back-off and no breadcrumbs.
inline std::shared_ptr<ApiClient>
scriptedMainClient(std::shared_ptr<HttpTransport> transport, std::function<bool()> isOnline,
                   std::shared_ptr<OfflineWriteQueue> queue, std::shared_ptr<SessionAccess> session,
                   CircuitBreaker& sharedDefault, ManualTimers& timers, NowMilliseconds now) {
    MainClientParts parts;
    parts.baseUrl = QStringLiteral("http://127.0.0.1:1");
    parts.transport = std::move(transport);
    parts.isOnline = std::move(isOnline);
    parts.queue = std::move(queue);
    parts.session = std::move(session);
    parts.sharedDefaultBreaker = &sharedDefault;
    parts.timers = &timers;
    parts.now = std::move(now);
    parts.random = [] { return 0.5; };
    parts.breadcrumbs = [](const QString&, const QString&, const QString&) {};
    return createMainClient(std::move(parts));
}

} // namespace korvella::test
