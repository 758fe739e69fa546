#pragma once

#include "core/async/timer.h"
#include "core/network/http_transport.h"
#include "core/services/connectivity_service.h"
#include "core/state/provider.h"
#include "core/storage/entity_cache.h"
#include "core/storage/offline_queue_service.h"
#include "core/time/clock.h"

#include <memory>

namespace korvella {

// The process-wide connectivity service over the platform monitor, created on first use.
std::shared_ptr<ConnectivityService> sharedConnectivityService();
// The process-wide transport over one QNetworkAccessManager.
std::shared_ptr<HttpTransport> sharedNetworkTransport();

// The transport every client of the container sends through (tests put a fake here).
inline const auto httpTransportProvider =
    Provider<std::shared_ptr<HttpTransport>>([](Ref&) { return sharedNetworkTransport(); });

// The one connectivity service.
inline const auto connectivityServiceProvider =
    Provider<std::shared_ptr<ConnectivityService>>([](Ref&) { return sharedConnectivityService(); });

// The offline queue; start-up must override it with a service built on the preferences store.
inline const auto offlineQueueServiceProvider = Provider<std::shared_ptr<OfflineQueueService>>(
    [](Ref&) -> std::shared_ptr<OfflineQueueService> {
        throw std::logic_error("offlineQueueServiceProvider must be overridden with a preferences instance");
    });

// The one entity cache.
inline const auto entityCacheProvider = Provider<EntityCache*>([](Ref&) { return &EntityCache::instance(); });

// Time and timers of server access, replaced in tests.
inline const auto networkClockProvider = Provider<const Clock*>([](Ref&) { return &Clock::system(); });
inline const auto networkTimersProvider = Provider<TimerFactory*>([](Ref&) { return &systemTimers(); });

} // namespace korvella
