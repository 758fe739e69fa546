#pragma once

#include "core/services/badge_service.h"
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
extern const Provider<std::shared_ptr<ConnectivityService>> connectivityServiceProvider;

// The offline queue; start-up must override it with a service built on the preferences store.
extern const Provider<std::shared_ptr<OfflineQueueService>> offlineQueueServiceProvider;

// The sound effects; start-up binds the process's own, tests a fake.
extern const Provider<std::shared_ptr<AudioService>> audioServiceProvider;

// The desktop notifications; start-up binds the process's own. The default has no server and stays silent.
extern const Provider<std::shared_ptr<NotificationService>> notificationServiceProvider;
// The count on the launcher entry; start-up binds the process's own. The default sends nothing.
extern const Provider<std::shared_ptr<BadgeService>> badgeServiceProvider;

} // namespace korvella
