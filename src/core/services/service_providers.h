#pragma once

#include "core/services/badge_service.h"
#include "core/services/connectivity_service.h"
#include "core/services/desktop_services.h"
#include "core/state/notifier.h"
#include "core/state/provider.h"
#include "core/storage/offline_queue_service.h"
#include "core/storage/storage_providers.h"

#include <memory>
#include <stdexcept>

namespace korvella {

class NotificationServerMissing final : public Notifier<bool> {
public:
    bool build(Ref& ref) override;
};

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
// True while no notification server answered: the service tried at start-up and none has come up since, so no
// reminder is shown. Goes false when a server appears.
extern const NotifierProvider<NotificationServerMissing> notificationServerMissingProvider;
// The count on the launcher entry; start-up binds the process's own. The default sends nothing.
extern const Provider<std::shared_ptr<BadgeService>> badgeServiceProvider;

} // namespace korvella
