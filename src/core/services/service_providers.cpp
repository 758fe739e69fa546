#include "core/services/service_providers.h"

#include "core/services/notification_service.h"

namespace korvella {

bool NotificationServerMissing::build(Ref& ref) {
    const std::shared_ptr<NotificationService> service = ref.watch(notificationServiceProvider);
    if (!service)
        return false;
    const int listener = service->addAvailabilityListener([this] { setState(false); });
    ref.onDispose([service, listener] { service->removeAvailabilityListener(listener); });
    return service->initialized() && !service->available();
}

// Lives until the process ends and is never destroyed after the application object.
std::shared_ptr<ConnectivityService> sharedConnectivityService() {
    static auto* service = new ConnectivityService(createPlatformConnectivityMonitor());
    return std::shared_ptr<ConnectivityService>(service, [](ConnectivityService*) {});
}

} // namespace korvella

// Providers declared in the header, defined once here.
namespace korvella {

extern const Provider<std::shared_ptr<ConnectivityService>> connectivityServiceProvider =
    Provider<std::shared_ptr<ConnectivityService>>([](Ref&) { return sharedConnectivityService(); });

extern const Provider<std::shared_ptr<OfflineQueueService>> offlineQueueServiceProvider =
    Provider<std::shared_ptr<OfflineQueueService>>([](Ref&) -> std::shared_ptr<OfflineQueueService> {
        throw std::logic_error("offlineQueueServiceProvider must be overridden with a preferences instance");
    });

extern const Provider<std::shared_ptr<AudioService>> audioServiceProvider = Provider<std::shared_ptr<AudioService>>(
    [](Ref&) -> std::shared_ptr<AudioService> { return std::make_shared<SilentAudioService>(); });

extern const Provider<std::shared_ptr<NotificationService>> notificationServiceProvider =
    Provider<std::shared_ptr<NotificationService>>(
        [](Ref&) { return std::make_shared<NotificationService>(NotificationService::Options{}); });

extern const NotifierProvider<NotificationServerMissing> notificationServerMissingProvider =
    NotifierProvider<NotificationServerMissing>();

extern const Provider<std::shared_ptr<BadgeService>> badgeServiceProvider =
    Provider<std::shared_ptr<BadgeService>>([](Ref&) { return std::make_shared<BadgeService>(nullptr); });

} // namespace korvella
