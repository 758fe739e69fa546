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
    // One user's locally kept feature data (cached event ranges, the forecast, the place): removed before the
    // first wait, so no later step's failure can leave it for the next user.
    std::function<void(ProviderContainer& container)> clearFeatureData;
};

extern const Provider<SignOutHooks> signOutHooksProvider;

// What signOutHooksProvider holds unless start-up adds to it: closing the secondary windows.
SignOutHooks defaultSignOutHooks(Ref& ref);

// What this container does when the server ends its session (a refused refresh token). Empty: sign out. A
// secondary window closes itself instead, and leaves the stores it shares with the main window as they are.
extern const Provider<std::function<void()>> sessionEndedHandlerProvider;

// The lock file the windows of this user share while one of them renews the session's tokens; empty: none.
extern const Provider<QString> sessionRefreshLockPathProvider;
// The timers its wait polls on: the system's (another process holds it in real time); tests move them by hand.
extern const Provider<TimerFactory*> sessionRefreshLeaseTimersProvider;

// The platform's secure store with its default options.
extern const Provider<std::shared_ptr<SecureStore>> secureStorageProvider;

extern const Provider<std::shared_ptr<SecureStorage>> secureStorageServiceProvider;

// True once no keyring answered this run: the session then lasts until the application quits and
// is never written anywhere else. The shell shows sessionNotRememberedNotice() while it holds.
extern const StateProvider<bool> sessionNotRememberedProvider;

inline QString sessionNotRememberedNotice() {
    return QStringLiteral("No system keyring is available, so this session will not be remembered. "
                          "You will need to sign in again next time.");
}

// The bare client of the start-up token refresh: 10-second time-outs, no interceptors.
std::shared_ptr<ApiClient> buildAuthRefreshClient(Ref& ref);
extern const Provider<std::shared_ptr<ApiClient>> authRefreshClientProvider;

// The session access of this container's clients; detached when the container goes.
extern const Provider<std::shared_ptr<AuthSessionAccess>> sessionAccessProvider;

// The main client with its five interceptors; invalidated after the base URL changes.
std::shared_ptr<ApiClient> buildMainApiClient(Ref& ref);
extern const Provider<std::shared_ptr<ApiClient>> apiClientProvider;

extern const Provider<std::shared_ptr<UserRepository>> userRepositoryProvider;

// The session; lives for the whole run.
extern const NotifierProvider<AuthStateNotifier> authStateProvider;

// The signed-in user's id; equal values notify nobody, so dependents follow only a change of user.
extern const Provider<std::optional<QString>> signedInUserIdProvider;

// One interaction logger per signed-in user, over the main client.
extern const Provider<std::shared_ptr<InteractionLogger>> interactionsLoggerProvider;

} // namespace korvella
