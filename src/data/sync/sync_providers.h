#pragma once

#include "core/services/realtime_service.h"
#include "core/services/sync_service.h"
#include "core/state/provider.h"

#include <QStringList>

#include <functional>
#include <memory>
#include <variant>

namespace korvella {

// What other parts plug into the sync and realtime services while they are bound to a
// container; each is read from that container when it is needed.
struct SyncHooks {
    std::function<std::unique_ptr<ReminderRescheduler>(std::function<ProviderContainer*()> container)>
        createReminderRescheduler;
    // Replaces the resume chain's device time-zone refresh (refreshDeviceTimezoneOf by default).
    std::function<QCoro::Task<>(ProviderContainer* container)> refreshDeviceTimezone;
    ReminderNotifier* reminderNotifier = nullptr;
    std::function<void(ProviderContainer&)> checkForUpdate;
};
extern const Provider<std::shared_ptr<SyncHooks>> syncHooksProvider;

// The signed-in user of a container's session: authenticated, with a user and an access token.
std::optional<QString> signedInSessionUser(ProviderContainer& container);

// The one sync service and the one realtime service of the process, created on first use.
SyncService& sharedSyncService();
RealtimeService& sharedRealtimeService();

// Starts the sync service while signed in and stops it otherwise; the root view keeps it alive.
std::monostate runSyncServiceEffect(Ref& ref, SyncService& service);
extern const Provider<std::monostate> syncServiceEffectProvider;

// Holds the realtime stream open while signed in; the root view keeps it alive.
std::monostate runRealtimeServiceEffect(Ref& ref, RealtimeService& service);
extern const Provider<std::monostate> realtimeServiceEffectProvider;

// The global silent refresh: every main list reloads without a loading state (signed in only).
struct GlobalRefresh {
    std::function<QCoro::Task<>()> run;
    QCoro::Task<> operator()() const { return run(); }
    // One container, one action: a rebuilt value is the same refresh.
    friend bool operator==(const GlobalRefresh&, const GlobalRefresh&) { return true; }
};
GlobalRefresh makeGlobalRefresh(ProviderContainer& container, ChangeDispatch& dispatch);
extern const Provider<GlobalRefresh> globalRefreshProvider;

} // namespace korvella
