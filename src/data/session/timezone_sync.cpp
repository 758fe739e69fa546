#include "data/session/timezone_sync.h"

#include "core/async/detached.h"
#include "core/log/log.h"
#include "data/sync/sync_providers.h"

namespace korvella {

void TimezoneSync::sync(const AuthState& auth, const QString& deviceZone) {
    if (auth.status != AuthStatus::authenticated || !auth.user || deviceZone.isEmpty()) return;
    const User& user = *auth.user;
    if (user.timezone() == deviceZone) return;
    if (m_lastAnswer && m_lastAnswer->userId == user.id() && m_lastAnswer->sentZone == deviceZone &&
        m_lastAnswer->storedZone == user.timezone())
        return;
    detach(send(user.id(), deviceZone), QStringLiteral("TimezoneSync:"));
}

QCoro::Task<> TimezoneSync::send(QString userId, QString deviceZone) {
    const auto self = shared_from_this(); // the provider may drop us while the request runs
    QPointer<ProviderContainer> container = m_container;
    try {
        if (!container) co_return;
        auto repository = container->read(userRepositoryProvider);
        auto patch = repository->updateTimezone(deviceZone);
        User updated = co_await patch;
        if (!container) co_return;
        // Only into the session it was sent for: the user may have signed out or switched meanwhile.
        const AuthState& now = container->read(authStateProvider);
        if (now.status != AuthStatus::authenticated || !now.user || now.user->id() != userId) co_return;
        m_lastAnswer = Answer{userId, deviceZone, updated.timezone()};
        auto apply = container->read(authStateProvider.notifier()).applyUser(std::move(updated));
        co_await apply;
    } catch (const CancelledError&) {
        // The client went away with the session; nothing to report.
    } catch (const std::exception& e) {
        logError(QStringLiteral("TimezoneSync:"), QStringLiteral("sync to server failed"), e);
    }
}

QCoro::Task<> startTimezoneService(ProviderContainer& container, TimezoneService& service) {
    QPointer<ProviderContainer> guard(&container);
    connectTimezoneService(container, service);
    auto detection = service.init();
    co_await detection;
    if (guard && guard->exists(deviceTimezoneProvider)) guard->read(deviceTimezoneProvider.notifier()).follow();
}

void connectTimezoneService(ProviderContainer& container, TimezoneService& service) {
    QPointer<ProviderContainer> guard(&container);
    service.setStoredZoneSource([guard]() -> std::optional<QString> {
        if (!guard) return std::nullopt;
        const AuthState& auth = guard->read(authStateProvider);
        if (!auth.user || auth.user->timezone().isEmpty()) return std::nullopt;
        return auth.user->timezone();
    });
    syncHooks().refreshDeviceTimezone = [&service](ProviderContainer* target) -> QCoro::Task<> {
        if (target) {
            auto refresh = target->read(deviceTimezoneProvider.notifier()).refresh();
            co_await refresh;
        } else {
            auto refresh = service.refresh();
            co_await refresh;
        }
    };
}

} // namespace korvella
