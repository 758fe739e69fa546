#include "data/session/session_providers.h"

#include "core/services/secondary_windows.h"
#include "core/storage/preferences_store.h"

// Providers declared in the header, defined once here.
namespace korvella {

SignOutHooks defaultSignOutHooks(Ref& ref) {
    SignOutHooks hooks;
    hooks.closeSecondaryWindows = [host = ref.watch(multiWindowHostProvider)] {
        return SecondaryWindows::closeAll(host);
    };
    return hooks;
}

extern const Provider<SignOutHooks> signOutHooksProvider = Provider<SignOutHooks>(defaultSignOutHooks);

extern const Provider<std::function<void()>> sessionEndedHandlerProvider =
    Provider<std::function<void()>>([](Ref&) { return std::function<void()>(); });

extern const Provider<QString> sessionRefreshLockPathProvider =
    Provider<QString>([](Ref&) { return PreferencesStore::defaultFolder() + QStringLiteral("/session-refresh.lock"); });

extern const Provider<TimerFactory*> sessionRefreshLeaseTimersProvider =
    Provider<TimerFactory*>([](Ref&) { return &systemTimers(); });

extern const Provider<std::shared_ptr<SecureStore>> secureStorageProvider = Provider<std::shared_ptr<SecureStore>>(
    [](Ref&) { return std::shared_ptr<SecureStore>(createKeychainSecureStore()); });

extern const Provider<std::shared_ptr<SecureStorage>> secureStorageServiceProvider =
    Provider<std::shared_ptr<SecureStorage>>(
        [](Ref& ref) { return std::make_shared<SecureStorage>(ref.watch(secureStorageProvider)); });

extern const StateProvider<bool> sessionNotRememberedProvider = StateProvider<bool>([](Ref&) { return false; });

extern const Provider<std::shared_ptr<ApiClient>> authRefreshClientProvider =
    Provider<std::shared_ptr<ApiClient>>(buildAuthRefreshClient);

extern const Provider<std::shared_ptr<AuthSessionAccess>> sessionAccessProvider =
    Provider<std::shared_ptr<AuthSessionAccess>>(
        [](Ref& ref) {
            auto access = std::make_shared<AuthSessionAccess>(ref.container());
            ref.onDispose([access] { access->containerGone(); });
            return access;
        },
        {.name = "sessionAccess"});

extern const Provider<std::shared_ptr<ApiClient>> apiClientProvider =
    Provider<std::shared_ptr<ApiClient>>(buildMainApiClient);

extern const Provider<std::shared_ptr<UserRepository>> userRepositoryProvider =
    Provider<std::shared_ptr<UserRepository>>(
        [](Ref& ref) { return std::make_shared<UserRepository>(ref.watch(apiClientProvider)); });

extern const NotifierProvider<AuthStateNotifier> authStateProvider = NotifierProvider<AuthStateNotifier>();

extern const Provider<std::optional<QString>> signedInUserIdProvider =
    Provider<std::optional<QString>>([](Ref& ref) -> std::optional<QString> {
        const AuthState& state = ref.watch(authStateProvider);
        return state.user ? std::optional<QString>(state.user->id()) : std::nullopt;
    });

extern const Provider<std::shared_ptr<InteractionLogger>> interactionsLoggerProvider =
    Provider<std::shared_ptr<InteractionLogger>>([](Ref& ref) {
        ref.watch(signedInUserIdProvider);
        auto logger =
            std::make_shared<InteractionLogger>(ref.watch(apiClientProvider), *ref.read(networkTimersProvider));
        ref.onDispose([logger] { logger->dispose(); });
        return logger;
    });

} // namespace korvella
