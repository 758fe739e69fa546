#pragma once

#include "core/async/wait_list.h"
#include "core/network/session_access.h"
#include "core/state/notifier.h"
#include "data/session/auth_state.h"
#include "data/session/secure_storage.h"

#include <QObject>

#include <chrono>
#include <coroutine>
#include <deque>
#include <memory>
#include <vector>

namespace korvella {

enum class BootRefreshOutcome { refreshed, rejected, transient };

// Holds the session: restores it from the secure store at start-up, keeps the stored
// copy in step with every change of tokens or user, and ends it at sign-out.
class AuthStateNotifier : public Notifier<AuthState> {
public:
    AuthStateNotifier();
    ~AuthStateNotifier() override;

    AuthState build(Ref& ref) override;

    // Completes (never with an error) once the status is no longer unknown.
    QCoro::Task<> hydration();

    QCoro::Task<> refreshCurrentUser(int attempts = 1);
    QCoro::Task<> applyUser(User user);
    QCoro::Task<> setAuthenticated(QString accessToken, QString refreshToken, User user);
    // A renewed pair: in the state at once, then in the store. A failed write (other than a missing keyring) keeps
    // the pair in memory and writes it again later (tokenStoreRetryFirst, doubling up to tokenStoreRetryCap), so the
    // store never keeps the spent pair for good.
    QCoro::Task<> updateTokens(QString accessToken, QString refreshToken);
    // Takes a pair another process stored; the store already holds it.
    void adoptTokens(QString accessToken, QString refreshToken);
    // True for a refresh token this session held and has replaced since: a stored pair with it is a copy the store
    // kept while this session's newer pair had not reached it yet.
    bool hasMovedPast(const QString& refreshToken) const;
    // True while the pair in the state waits to be written to the store again.
    bool tokensAwaitStoring() const { return m_tokensUnstored; }

    static constexpr std::chrono::milliseconds tokenStoreRetryFirst{1000};
    static constexpr std::chrono::milliseconds tokenStoreRetryCap{60'000};
    // Under the refresh lease shared with other windows; a newer stored pair is taken instead of a refresh.
    QCoro::Task<BootRefreshOutcome> refreshAtBoot(StoredSession stored);
    // Sign-out; never fails.
    QCoro::Task<> logout();

    // True once the keyring was found missing: the session will not be remembered.
    bool sessionNotRemembered() const;

private:
    QCoro::Task<> hydrate();
    // Raises sessionNotRememberedProvider once the secure store found no keyring.
    void notePersistence();
    // Every path into the authenticated status binds the user's cache, offline queue and local preferences;
    // `restoredSession`: the session came from the store at start-up.
    void bindUser(const QString& userId, bool restoredSession);
    void settleHydration();
    // Remembers the refresh token the state held before a new pair replaced it.
    void noteMovedPast(const std::optional<QString>& refreshToken);
    // Writes the state's pair; a failure that may pass starts storeTokensAgain.
    QCoro::Task<> storeTokens();
    QCoro::Task<> storeTokensAgain();
    // One later write of the state's pair, under the windows' lease; false when it must be tried again.
    QCoro::Task<bool> storeTokensOnce();

    WaitList m_hydrated; // opened once the status is known
    bool m_started = false;
    std::deque<QString> m_movedPast; // the last few, newest last
    bool m_tokensUnstored = false;
    bool m_storingAgain = false;
};

// The session as the authorisation interceptor sees it, read through a container. Owned by the
// container (sessionAccessProvider), which detaches it before it goes: a client still running
// then sees no session.
class AuthSessionAccess final : public SessionAccess {
public:
    // Longer than a renewal may take (its time-outs), so a live holder is waited for.
    static constexpr std::chrono::milliseconds refreshLeaseWait{25'000};

    explicit AuthSessionAccess(ProviderContainer& container)
        : m_container(&container) {}
    std::optional<QString> accessToken() const override;
    std::optional<QString> refreshToken() const override;
    QCoro::Task<> updateTokens(QString accessToken, QString refreshToken) override;
    // The sign-out, or in a secondary window the handler that closes it (sessionEndedHandlerProvider).
    void startSignOut() override;
    // The lease of sessionRefreshLockPathProvider, waited for at most refreshLeaseWait.
    QCoro::Task<RefreshLease> holdRefreshLease() override;
    QCoro::Task<std::optional<StoredTokenPair>> storedTokens() override;
    void adoptTokens(const QString& accessToken, const QString& refreshToken) override;
    void containerGone() { m_container = nullptr; }

private:
    ProviderContainer* m_container;
};

} // namespace korvella
