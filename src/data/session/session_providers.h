#pragma once

#include "core/network/api_client.h"
#include "core/network/network_providers.h"
#include "core/platform/secure_store.h"
#include "core/services/interaction_logger.h"
#include "core/state/provider.h"
#include "data/session/auth_state_notifier.h"
#include "data/session/secure_storage.h"
#include "data/session/user_repository.h"

#include <functional>
#include <memory>

namespace korvella {

// What sign-out asks of other parts; each defaults to nothing until its owner overrides it.
struct SignOutHooks {
    std::function<void()> clearBadge;
    std::function<QCoro::Task<>()> closeSecondaryWindows;
    std::function<void(const QString& userId)> clearRecentSearches;
};

inline const auto signOutHooksProvider = Provider<SignOutHooks>([](Ref&) { return SignOutHooks{}; });

// The platform's secure store with its default options.
inline const auto secureStorageProvider = Provider<std::shared_ptr<SecureStore>>(
    [](Ref&) { return std::shared_ptr<SecureStore>(createKeychainSecureStore()); });

inline const auto secureStorageServiceProvider = Provider<std::shared_ptr<SecureStorage>>(
    [](Ref& ref) { return std::make_shared<SecureStorage>(ref.watch(secureStorageProvider)); });

// True once no keyring answered this run: the session then lasts until the application quits and
// is never written anywhere else. The shell shows sessionNotRememberedNotice() while it holds.
inline const auto sessionNotRememberedProvider = StateProvider<bool>([](Ref&) { return false; });

inline QString sessionNotRememberedNotice() {
    return QStringLiteral("No system keyring is available, so this session will not be remembered. "
                          "You will need to sign in again next time.");
}

// The bare client of the start-up token refresh: 10-second time-outs, no interceptors.
std::shared_ptr<ApiClient> buildAuthRefreshClient(Ref& ref);
inline const auto authRefreshClientProvider = Provider<std::shared_ptr<ApiClient>>(buildAuthRefreshClient);

// The session access of this container's clients; detached when the container goes.
inline const auto sessionAccessProvider = Provider<std::shared_ptr<AuthSessionAccess>>(
    [](Ref& ref) {
        auto access = std::make_shared<AuthSessionAccess>(ref.container());
        ref.onDispose([access] { access->containerGone(); });
        return access;
    },
    {.name = "sessionAccess"});

// The main client with its five interceptors; invalidated after the base URL changes.
std::shared_ptr<ApiClient> buildMainApiClient(Ref& ref);
inline const auto apiClientProvider = Provider<std::shared_ptr<ApiClient>>(buildMainApiClient);

inline const auto userRepositoryProvider = Provider<std::shared_ptr<UserRepository>>(
    [](Ref& ref) { return std::make_shared<UserRepository>(ref.watch(apiClientProvider)); });

// The session; lives for the whole run.
inline const auto authStateProvider = NotifierProvider<AuthStateNotifier>();

// The signed-in user's id; equal values notify nobody, so dependents follow only a change of user.
inline const auto signedInUserIdProvider = Provider<std::optional<QString>>([](Ref& ref) -> std::optional<QString> {
    const AuthState& state = ref.watch(authStateProvider);
    return state.user ? std::optional<QString>(state.user->id()) : std::nullopt;
});

// One interaction logger per signed-in user, over the main client.
inline const auto interactionsLoggerProvider = Provider<std::shared_ptr<InteractionLogger>>([](Ref& ref) {
    ref.watch(signedInUserIdProvider);
    auto logger = std::make_shared<InteractionLogger>(ref.watch(apiClientProvider), *ref.read(networkTimersProvider));
    ref.onDispose([logger] { logger->dispose(); });
    return logger;
});

} // namespace korvella
