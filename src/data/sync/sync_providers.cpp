#include "data/sync/sync_providers.h"

#include "core/async/detached.h"
#include "data/session/session_providers.h"

namespace korvella {

namespace {

bool selectSignedIn(const AuthState& state) {
    return state.isSignedIn();
}

// A plain function, not a capturing lambda: the frame must not refer to the lambda object.
QCoro::Task<> runGlobalRefresh(QPointer<ProviderContainer> container, ChangeDispatch* dispatch) {
    if (!container || !signedInSessionUser(*container)) {
        co_return;
    }
    auto refreshing = dispatch->refreshAll(*container);
    co_await refreshing;
}

} // namespace

std::optional<QString> signedInSessionUser(ProviderContainer& container) {
    const AuthState& state = container.read(authStateProvider);
    if (!state.isSignedIn()) {
        return std::nullopt;
    }
    return state.user->id();
}

SyncService& sharedSyncService() {
    static SyncService* service = [] {
        SyncServiceParts parts;
        parts.signedInUser = signedInSessionUser;
        parts.createReminderRescheduler =
            [](std::function<ProviderContainer*()> container) -> std::unique_ptr<ReminderRescheduler> {
            ProviderContainer* bound = container ? container() : nullptr;
            if (!bound)
                return nullptr;
            const auto hooks = bound->read(syncHooksProvider);
            return hooks->createReminderRescheduler ? hooks->createReminderRescheduler(std::move(container)) : nullptr;
        };
        parts.refreshDeviceTimezone = [](ProviderContainer* container) {
            if (container) {
                const auto hooks = container->read(syncHooksProvider);
                if (hooks->refreshDeviceTimezone)
                    return hooks->refreshDeviceTimezone(container);
            }
            return refreshDeviceTimezoneOf(container);
        };
        return new SyncService(std::move(parts));
    }();
    return *service;
}

RealtimeService& sharedRealtimeService() {
    static RealtimeService* service = [] {
        RealtimeServiceParts parts;
        parts.isSignedIn = [](ProviderContainer& container) { return signedInSessionUser(container).has_value(); };
        parts.applyInvalidation = [](QStringList kinds) {
            detach(sharedSyncService().applyInvalidation(std::move(kinds)), QStringLiteral("[Realtime]"));
        };
        parts.checkForUpdate = [](ProviderContainer& container) {
            const auto hooks = container.read(syncHooksProvider);
            if (hooks->checkForUpdate) {
                hooks->checkForUpdate(container);
            }
        };
        parts.notifier = []() -> ReminderNotifier* {
            ProviderContainer* bound = sharedRealtimeService().container();
            return bound ? bound->read(syncHooksProvider)->reminderNotifier : nullptr;
        };
        return new RealtimeService(std::move(parts));
    }();
    return *service;
}

std::monostate runSyncServiceEffect(Ref& ref, SyncService& service) {
    const bool signedIn = ref.watch(authStateProvider.select(selectSignedIn));
    if (signedIn) {
        service.start(ref.read(apiClientProvider), ref.container());
        detach(service.syncNow(), QStringLiteral("[SyncService]"));
    } else {
        // A sign-out, or the session not read yet at start-up (then nothing is bound to forget).
        service.stop(SyncService::StopReason::signedOut);
    }
    ref.onDispose([&service] { service.stop(SyncService::StopReason::disposed); });
    return {};
}

std::monostate runRealtimeServiceEffect(Ref& ref, RealtimeService& service) {
    const bool signedIn = ref.watch(authStateProvider.select(selectSignedIn));
    if (signedIn) {
        service.start(ref.read(apiClientProvider), ref.container());
    } else {
        service.stop();
    }
    ref.onDispose([&service] { service.stop(); });
    return {};
}

GlobalRefresh makeGlobalRefresh(ProviderContainer& container, ChangeDispatch& dispatch) {
    QPointer<ProviderContainer> guard(&container);
    return GlobalRefresh{[guard, &dispatch] { return runGlobalRefresh(guard, &dispatch); }};
}

} // namespace korvella

// Providers declared in the header, defined once here.
namespace korvella {

extern const Provider<std::shared_ptr<SyncHooks>> syncHooksProvider = Provider<std::shared_ptr<SyncHooks>>(
    [](Ref&) { return std::make_shared<SyncHooks>(); }, {.name = "syncHooksProvider"});

extern const Provider<std::monostate> syncServiceEffectProvider =
    Provider<std::monostate>([](Ref& ref) { return runSyncServiceEffect(ref, sharedSyncService()); });

extern const Provider<std::monostate> realtimeServiceEffectProvider =
    Provider<std::monostate>([](Ref& ref) { return runRealtimeServiceEffect(ref, sharedRealtimeService()); });

extern const Provider<GlobalRefresh> globalRefreshProvider = Provider<GlobalRefresh>(
    [](Ref& ref) { return makeGlobalRefresh(ref.container(), *ref.watch(changeDispatchProvider)); });

} // namespace korvella
