#include "data/session/timezone_sync.h"

#include "core/async/detached.h"
#include "core/log/log.h"
#include "data/sync/sync_providers.h"

namespace korvella {

void TimezoneSync::sync(const AuthState& auth, const QString& deviceZone) {
    if (auth.status != AuthStatus::authenticated || !auth.user || deviceZone.isEmpty())
        return;
    const User& user = *auth.user;
    if (user.timezone() == deviceZone)
        return;
    if (m_lastAnswer && m_lastAnswer->userId == user.id() && m_lastAnswer->sentZone == deviceZone &&
        m_lastAnswer->storedZone == user.timezone())
        return;
    detach(send(user.id(), deviceZone), QStringLiteral("TimezoneSync:"));
}

QCoro::Task<> TimezoneSync::send(QString userId, QString deviceZone) {
    const auto self = shared_from_this(); // the provider may drop us while the request runs
    try {
        if (!mounted())
            co_return;
        auto repository = ref().container().read(userRepositoryProvider);
        auto patch = repository->updateTimezone(deviceZone, requestToken());
        User updated = co_await patch;
        if (!mounted())
            co_return;
        ProviderContainer& container = ref().container();
        // Only into the session it was sent for: the user may have signed out or switched meanwhile.
        const AuthState& now = container.read(authStateProvider);
        if (now.status != AuthStatus::authenticated || !now.user || now.user->id() != userId)
            co_return;
        m_lastAnswer = Answer{userId, deviceZone, updated.timezone()};
        auto apply = container.read(authStateProvider.notifier()).applyUser(std::move(updated));
        co_await apply;
    } catch (const CancelledError&) {
        // The container went away with the session; nothing to report.
    } catch (const std::exception& e) {
        logError(QStringLiteral("TimezoneSync:"), QStringLiteral("sync to server failed"), e);
    }
}

QCoro::Task<> TimezoneSync::startService(TimezoneService& service) {
    const auto self = shared_from_this();
    auto detection = service.init();
    co_await detection;
    if (!mounted())
        co_return;
    ProviderContainer& container = ref().container();
    if (container.exists(deviceTimezoneProvider))
        container.read(deviceTimezoneProvider.notifier()).follow();
}

QCoro::Task<> startTimezoneService(ProviderContainer& container, TimezoneService& service) {
    connectTimezoneService(container, service);
    return container.read(timezoneSyncProvider.notifier()).startService(service);
}

namespace {

// The hook's coroutine; `target` is used before the first suspension only.
QCoro::Task<> refreshDeviceTimezone(TimezoneService& service, ProviderContainer* target) {
    if (target) {
        auto refresh = target->read(deviceTimezoneProvider.notifier()).refresh();
        co_await refresh;
    } else {
        auto refresh = service.refresh();
        co_await refresh;
    }
}

} // namespace

void connectTimezoneService(ProviderContainer& container, TimezoneService& service) {
    // The service outlives containers: it reaches this one through its sync notifier while that is mounted.
    std::weak_ptr<detail::NotifierBase<std::monostate>> sync =
        container.read(timezoneSyncProvider.notifier()).shared_from_this();
    service.setStoredZoneSource([sync]() -> std::optional<QString> {
        const auto owner = sync.lock();
        if (!owner || !owner->mounted())
            return std::nullopt;
        const AuthState& auth = owner->ref().container().read(authStateProvider);
        if (!auth.user || auth.user->timezone().isEmpty())
            return std::nullopt;
        return auth.user->timezone();
    });
    container.read(syncHooksProvider)->refreshDeviceTimezone = [&service](ProviderContainer* target) {
        return refreshDeviceTimezone(service, target);
    };
}

} // namespace korvella

// Providers declared in the header, defined once here.
namespace korvella {

extern const NotifierProvider<TimezoneSync> timezoneSyncProvider =
    NotifierProvider<TimezoneSync>({.name = "timezoneSync"});

extern const Provider<std::monostate> timezoneSyncEffectProvider = Provider<std::monostate>(
    [](Ref& ref) {
        const AuthState& auth = ref.watch(authStateProvider);
        const QString& zone = ref.watch(deviceTimezoneProvider);
        ref.read(timezoneSyncProvider.notifier()).sync(auth, zone);
        return std::monostate{};
    },
    {.name = "timezoneSyncEffect"});

} // namespace korvella
