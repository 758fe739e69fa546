#pragma once

#include "core/services/connectivity_service.h"
#include "core/services/desktop_services.h"
#include "core/state/provider.h"
#include "core/storage/offline_queue_service.h"
#include "core/storage/storage_providers.h"

#include <memory>
#include <stdexcept>

namespace korvella {

// The process-wide connectivity service over the platform monitor, created on first use.
std::shared_ptr<ConnectivityService> sharedConnectivityService();

// The one connectivity service.
inline const auto connectivityServiceProvider =
    Provider<std::shared_ptr<ConnectivityService>>([](Ref&) { return sharedConnectivityService(); });

// The offline queue; start-up must override it with a service built on the preferences store.
inline const auto offlineQueueServiceProvider =
    Provider<std::shared_ptr<OfflineQueueService>>([](Ref&) -> std::shared_ptr<OfflineQueueService> {
        throw std::logic_error("offlineQueueServiceProvider must be overridden with a preferences instance");
    });

// The sound effects; start-up binds the process's own, tests a fake.
inline const auto audioServiceProvider = Provider<std::shared_ptr<AudioService>>(
    [](Ref&) -> std::shared_ptr<AudioService> { return std::make_shared<SilentAudioService>(); });

} // namespace korvella
