/*
 * Holds the session in memory and keeps it in step with secure storage, other windows and the
 * server. The first build schedules hydrate, which loads the stored session, renews an expired
 * token through refreshAtBoot and then releases those waiting in hydration. Later token pairs
 * arrive through updateTokens, which also writes them, or adoptTokens, which takes a pair the
 * store already has. m_movedPast, m_tokensUnstored and m_storingAgain track a store that lags
 * behind the state. AuthSessionAccess offers this session to the API client. After a wait the
 * container may be gone, so mounted() is checked before it is used again.
 */
#include "data/session/auth_state_notifier.h"

#include "core/async/detached.h"
#include "core/async/timers.h"
#include "core/async/wait_list.h"
#include "core/json/json_bridge.h"
#include "core/log/log.h"
#include "core/network/api_config.h"
#include "core/network/main_client.h"
#include "core/network/token_expiry.h"
#include "core/network/user_scoped_providers.h"
#include "core/platform/cross_process_lock.h"
#include "core/services/service_providers.h"
#include "core/storage/entity_cache.h"
#include "core/storage/storage_providers.h"
#include "data/preferences/list_preferences.h"
#include "data/preferences/user_local_preferences.h"
#include "data/session/session_prefetch.h"
#include "data/session/session_providers.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>

#include <algorithm>

namespace korvella {

QString authStatusName(AuthStatus status) {
    switch (status) {
    case AuthStatus::unknown:
        return QStringLiteral("AuthStatus.unknown");
    case AuthStatus::authenticated:
        return QStringLiteral("AuthStatus.authenticated");
    case AuthStatus::unauthenticated:
        return QStringLiteral("AuthStatus.unauthenticated");
    }
    // Reached only by a value outside the enum, such as one made by a cast. The switch has no
    // default, so a compiler can warn when a new status is not handled.
    return QStringLiteral("AuthStatus.unknown");
}

namespace {
QString bootOutcomeName(BootRefreshOutcome outcome) {
    switch (outcome) {
    case BootRefreshOutcome::refreshed:
        return QStringLiteral("refreshed");
    case BootRefreshOutcome::rejected:
        return QStringLiteral("rejected");
    case BootRefreshOutcome::transient:
        return QStringLiteral("transient");
    }
    return QStringLiteral("transient");
}

Json refreshBody(const QString& refreshToken) {
    return Json{{"refresh_token", refreshToken.toStdString()}};
}

} // namespace

AuthStateNotifier::AuthStateNotifier() = default;

AuthStateNotifier::~AuthStateNotifier() = default;

// The state starts as unknown, which is neither signed in nor signed out, until hydrate decides.
// m_started keeps a second run of build from scheduling another hydration.
AuthState AuthStateNotifier::build(Ref& ref) {
    logLine(QStringLiteral("[AuthStateNotifier] build()"));
    if (!m_started) {
        m_started = true;
        // After this build returns: the hydration changes the state.
        afterBuild<AuthStateNotifier>(ref, [](AuthStateNotifier& self) {
            if (self.mounted()) {
                detach(self.hydrate(), QStringLiteral("[AuthStateNotifier]"));
            }
        });
    }
    return AuthState{};
}

bool AuthStateNotifier::sessionNotRemembered() const {
    return mounted() && ref().container().read(secureStorageServiceProvider)->persistenceUnavailable();
}

// Called after storage was used, since that is when a missing keyring shows. The flag is set once,
// so later calls neither log again nor notify again.
void AuthStateNotifier::notePersistence() {
    if (!sessionNotRemembered()) {
        return;
    }
    auto& flag = ref().container().read(sessionNotRememberedProvider.notifier());
    if (!flag.state()) {
        logLine(QStringLiteral("[SecureStorage] no keyring answers; the session lasts for this run only"));
        flag.setState(true);
    }
}

// hydrate calls this last, after the state has been set, so whoever waits in hydration() resumes
// with a decided session and not with unknown.
void AuthStateNotifier::settleHydration() {
    m_hydrated.open();
}

QCoro::Task<> AuthStateNotifier::hydration() {
    const auto self = shared_from_this(); // keeps the list alive while waiting
    if (!mounted()) {
        co_return;
    }
    co_await m_hydrated.wait();
}

// Ties the cache, the offline queue and the preferences to one user. Callers run it before they
// set a signed-in state, so listeners woken by that state already find this user's data.
// restoredSession is true for a session taken from storage and false for a fresh sign-in.
void AuthStateNotifier::bindUser(const QString& userId, bool restoredSession) {
    ProviderContainer& container = ref().container();
    container.read(entityCacheProvider)->setUser(userId);
    try {
        container.read(offlineQueueServiceProvider)->adoptUser(userId);
    } catch (const std::logic_error&) {
        // No queue in this container.
    }
    // Before the status changes: the preferences that follow the user read only this user's copies.
    PreferencesStore* const app = container.read(appPreferencesProvider);
    PreferencesStore* const lists = container.read(listPreferencesStoreProvider);
    if (app) {
        userLocalPreferences::claim(*app, userId, restoredSession);
    }
    // Both providers may hand out the same store, which must then be claimed only once; either may
    // also be null.
    if (lists && lists != app) {
        userLocalPreferences::claim(*lists, userId, restoredSession);
    }
}

namespace {
// Whatever the hydration comes to, the cache's calls the start held for the session's user go on.
struct CacheHoldRelease {
    QPointer<EntityCache> cache;
    ~CacheHoldRelease() {
        if (cache) {
            cache->releaseUserHold();
        }
    }
};
} // namespace

// Decides the first session state. No session, or a store that cannot be read, ends signed out; a
// valid token signs in at once; an expired one goes through refreshAtBoot, whose outcome picks the
// state. An exception on the way also ends signed out.
QCoro::Task<> AuthStateNotifier::hydrate() {
    const auto self = shared_from_this();
    const CacheHoldRelease release{ref().container().read(entityCacheProvider)};
    bool failed = false;
    QString failure;
    try {
        ProviderContainer& container = ref().container();
        const auto storage = container.read(secureStorageServiceProvider);
        TimerFactory& timers = *container.read(networkTimersProvider);
        const Clock& clock = *container.read(networkClockProvider);
        QElapsedTimer stopwatch;
        stopwatch.start();
        // Start-up began the read before this container existed; its outcome counts as the first read.
        // Plain statements around each co_await: GCC 12 mishandles one inside a condition or a ?: operator.
        const std::shared_ptr<SessionPrefetch> prefetch = container.read(sessionPrefetchProvider);
        std::optional<SessionLoadResult> prefetched;
        // The prefetched result counts only if it was read from the very storage object this
        // container uses. If take() gives nothing, the session is loaded below in the ordinary
        // way.
        if (prefetch && prefetch->storage() == storage) {
            prefetched = co_await prefetch->take();
            if (!mounted()) {
                co_return;
            }
        }
        SessionLoadResult result{SessionLoadResult::Kind::none, std::nullopt};
        if (prefetched) {
            result = std::move(*prefetched);
        } else {
            result = co_await storage->loadSession();
            if (!mounted()) {
                co_return;
            }
        }
        logLine(QStringLiteral("[AuthStateNotifier] storage load %1ms (").arg(stopwatch.elapsed()) +
                SessionLoadResult::kindName(result.kind) + QLatin1Char(')'));
        // A failed read gets one more try after 250 ms. If that fails too, the state becomes
        // signed out, but the store is not cleared here, so a later start can still find the
        // session.
        if (result.kind == SessionLoadResult::Kind::readError) {
            co_await sleepFor(timers, &ref().container(), std::chrono::milliseconds(250));
            result = co_await storage->loadSession();
            if (!mounted()) {
                co_return;
            }
        }
        notePersistence();
        // The cached lists are this user's whatever a renewal of the token answers: they show while it is asked.
        if (result.kind == SessionLoadResult::Kind::found) {
            container.read(entityCacheProvider)->setUser(result.session->user.id());
        }
        if (result.kind != SessionLoadResult::Kind::found) {
            logLine(QStringLiteral("[AuthStateNotifier] no session: ") + SessionLoadResult::kindName(result.kind));
            setState(AuthState::signedOut());
        } else if (const StoredSession& stored = *result.session;
                   !isTokenExpired(stored.accessToken, clock.nowMicroseconds() / 1000)) {
            // The expiry check above works in milliseconds, hence the division of the clock's
            // microseconds by 1000. No request is made on this path; the stored pair is used as it
            // is.
            logLine(QStringLiteral("[AuthStateNotifier] authenticated (valid token) %1ms").arg(stopwatch.elapsed()));
            bindUser(stored.user.id(), true);
            setState(AuthState::signedIn(stored.user, stored.accessToken, stored.refreshToken));
        } else {
            const StoredSession copy = stored;
            const BootRefreshOutcome outcome = co_await refreshAtBoot(copy);
            if (!mounted()) {
                co_return;
            }
            logLine(QStringLiteral("[AuthStateNotifier] boot refresh: ") + bootOutcomeName(outcome));
            // Only a rejected token ends the session. The cache was given this user before the
            // renewal was asked, so that has to be undone here. For the outcome refreshed nothing
            // is left to do, as refreshAtBoot has already bound the user and set the state.
            if (outcome == BootRefreshOutcome::rejected) {
                ref().container().read(entityCacheProvider)->clearUser();
                const std::function<void()> ended = ref().container().read(sessionEndedHandlerProvider);
                if (ended) {
                    // A secondary window leaves the shared store to the main window, which signs out itself.
                    setState(AuthState::signedOut());
                    ended();
                } else {
                    // The store is emptied before the state changes, so nobody who reacts to the
                    // signed-out state finds the rejected pair still stored.
                    co_await storage->clear();
                    setState(AuthState::signedOut());
                }
            } else if (outcome == BootRefreshOutcome::transient) {
                // The server gave no verdict on the token, for example because there is no
                // connection. The user stays signed in with the expired pair and sees the cached
                // data.
                bindUser(copy.user.id(), true);
                setState(AuthState::signedIn(copy.user, copy.accessToken, copy.refreshToken));
            }
        }
    } catch (const std::exception& error) {
        failed = true;
        failure = errorText(error);
    }
    if (!mounted()) {
        co_return;
    }
    if (failed) {
        logLine(QStringLiteral("[AuthStateNotifier] Hydration failed: ") + failure);
        setState(AuthState::signedOut());
    }
    settleHydration();
}

// Renews an expired stored pair, or takes the one another window has already renewed. It returns
// refreshed only after it has bound the user and set the signed-in state itself; for rejected and
// transient the caller does the rest. The lease stays in scope until the return, so it also covers
// the write of the new pair.
QCoro::Task<BootRefreshOutcome> AuthStateNotifier::refreshAtBoot(StoredSession stored) {
    const auto self = shared_from_this();
    ProviderContainer& container = ref().container();
    const auto client = container.read(authRefreshClientProvider);
    const auto storage = container.read(secureStorageServiceProvider);
    const auto sessionAccess = container.read(sessionAccessProvider);
    // Another window may renew the same stored pair: renew under the shared lease, after reading the pair again.
    const RefreshLease lease = co_await sessionAccess->holdRefreshLease();
    if (!mounted()) {
        co_return BootRefreshOutcome::transient;
    }
    std::optional<SessionLoadResult> again;
    try {
        // A read that throws leaves this empty, and the renewal goes on with the pair the caller
        // passed in.
        again = co_await storage->loadSession();
    } catch (const std::exception& error) {
        logError(QStringLiteral("[AuthStateNotifier]"), QStringLiteral("Reading the stored session again failed"),
                 error);
    }
    if (!mounted()) {
        co_return BootRefreshOutcome::transient;
    }
    // The stored pair is taken only for the same user; a session of another account that was
    // stored meanwhile is not adopted here.
    if (again && again->kind == SessionLoadResult::Kind::found && again->session->user.id() == stored.user.id() &&
        isRenewedPair(again->session->accessToken, again->session->refreshToken, stored.accessToken,
                      stored.refreshToken)) {
        logLine(QStringLiteral("[AuthStateNotifier] took the token pair another window renewed"));
        bindUser(stored.user.id(), true);
        setState(AuthState::signedIn(again->session->user, again->session->accessToken, again->session->refreshToken));
        co_return BootRefreshOutcome::refreshed;
    }
    if (lease.heldElsewhere) {
        // That window may be spending this very token: start with the stored pair; the interceptor renews later.
        logLine(QStringLiteral("[AuthStateNotifier] another window is still renewing the session; not renewing here"));
        co_return BootRefreshOutcome::transient;
    }
    HttpResponse response;
    Json body = refreshBody(stored.refreshToken);
    try {
        response = co_await client->post(QStringLiteral("/auth/refresh"), std::move(body));
    } catch (const TransportFailure& failure) {
        const auto status = failure.statusCode();
        // 400, 401 and 403 are the server's refusal of this token, and hydrate then drops the
        // session. A 500, or a failure without any status such as a lost connection, says nothing
        // about the token and must not sign the user out.
        co_return status && (*status == 400 || *status == 401 || *status == 403) ? BootRefreshOutcome::rejected
                                                                                 : BootRefreshOutcome::transient;
    } catch (const std::exception& error) {
        logError(QStringLiteral("[AuthStateNotifier]"), QStringLiteral("Token refresh failed"), error);
        co_return BootRefreshOutcome::transient;
    }
    if (response.statusCode != 200) {
        co_return BootRefreshOutcome::transient;
    }
    const auto access = textMember(response.data, "access_token");
    const auto refresh = textMember(response.data, "refresh_token");
    // Both tokens are required. With only one of them the session would pair a new token with an
    // old one, so the answer is treated like a passing failure.
    if (!access || !refresh) {
        logLine(QStringLiteral("[AuthStateNotifier] Token refresh failed: the answer lacks its tokens"));
        co_return BootRefreshOutcome::transient;
    }
    // The stored token is spent now: the new pair is the session whether or not the store takes it at once.
    noteMovedPast(stored.refreshToken);
    bindUser(stored.user.id(), true);
    setState(AuthState::signedIn(stored.user, *access, *refresh));
    // A failed write does not change the outcome: storeTokens catches it and starts the retries
    // itself.
    co_await storeTokens();
    co_return BootRefreshOutcome::refreshed;
}

// Tries up to `attempts` times and doubles the pause after each failure: with 3 attempts it waits
// 1000 ms, then 2000 ms, and gives up after the third failure without another pause. Zero attempts
// do nothing.
QCoro::Task<> AuthStateNotifier::refreshCurrentUser(int attempts) {
    const auto self = shared_from_this();
    for (int n = 0; n < attempts; ++n) {
        // Checked at the top of each round because the pause at the end of the last one may have
        // outlived the container.
        if (!mounted()) {
            co_return;
        }
        ProviderContainer& container = ref().container();
        TimerFactory& timers = *container.read(networkTimersProvider);
        const auto repository = container.read(userRepositoryProvider);
        bool ok = false;
        User user;
        try {
            user = co_await repository->getMe(requestToken());
            ok = true;
        } catch (const std::exception& error) {
            logError(QStringLiteral("[AuthStateNotifier]"), QStringLiteral("Current-user refresh failed"), error);
        }
        if (!mounted()) {
            co_return;
        }
        if (ok) {
            co_await applyUser(std::move(user));
            co_return;
        }
        if (n + 1 < attempts) {
            co_await sleepFor(timers, &ref().container(), std::chrono::milliseconds(1000LL << n));
        }
    }
}

// Changes the user but keeps the tokens. A sign-out that happened while the request ran leaves no
// user in the state, and the late answer is then dropped and does not revive the session.
QCoro::Task<> AuthStateNotifier::applyUser(User user) {
    const auto self = shared_from_this();
    if (!mounted() || !state().user) {
        co_return;
    }
    setState(state().copyWith(user));
    // The tokens are read now and not before the request, so a pair renewed while getMe was
    // running is the one written with the new user.
    const AuthState current = state();
    if (current.accessToken && current.refreshToken) {
        const auto storage = ref().container().read(secureStorageServiceProvider);
        try {
            co_await storage->saveSession(*current.accessToken, *current.refreshToken, user);
        } catch (const std::exception&) {
            // The state has the new user; the store keeps its old copy.
        }
    }
}

// Starts a fresh session after a sign-in. The token bookkeeping of the previous session is dropped
// first, then the providers are reset, the user bound and the state set, all before the first
// wait. The store is written last, and a failure there does not undo the sign-in.
QCoro::Task<> AuthStateNotifier::setAuthenticated(QString accessToken, QString refreshToken, User user) {
    ProviderContainer& container = ref().container();
    m_movedPast.clear();
    m_tokensUnstored = false;
    resetUserScopedProviders(container);
    bindUser(user.id(), false);
    setState(AuthState::signedIn(user, accessToken, refreshToken));
    const auto storage = container.read(secureStorageServiceProvider);
    try {
        co_await storage->saveSession(accessToken, refreshToken, user);
    } catch (const std::exception&) {
        // The session goes on for this run; nothing is written anywhere else.
        notePersistence();
    }
}

QCoro::Task<> AuthStateNotifier::updateTokens(QString accessToken, QString refreshToken) {
    if (!mounted()) {
        co_return;
    }
    // This has to come before setState, which replaces the refresh token it reads.
    noteMovedPast(state().refreshToken);
    setState(state().copyWith(std::nullopt, accessToken, refreshToken));
    co_await storeTokens();
}

// Takes a pair read from the store, so unlike updateTokens it writes nothing. Clearing
// m_tokensUnstored also ends a retry loop that is still waiting to write the older pair.
void AuthStateNotifier::adoptTokens(QString accessToken, QString refreshToken) {
    if (!mounted() || state().status != AuthStatus::authenticated) {
        return;
    }
    noteMovedPast(state().refreshToken);
    setState(state().copyWith(std::nullopt, accessToken, refreshToken));
    m_tokensUnstored = false; // the store holds this pair already
}

// Remembers a refresh token this session has replaced. When such a token is later found in the
// store, hasMovedPast shows that the store is behind and not ahead.
void AuthStateNotifier::noteMovedPast(const std::optional<QString>& refreshToken) {
    if (!refreshToken || refreshToken->isEmpty()) {
        return;
    }
    m_movedPast.push_back(*refreshToken);
    // A store lags by a write or two at most; spent tokens are kept no longer than needed.
    while (m_movedPast.size() > 8) {
        m_movedPast.pop_front();
    }
}

bool AuthStateNotifier::hasMovedPast(const QString& refreshToken) const {
    return std::find(m_movedPast.begin(), m_movedPast.end(), refreshToken) != m_movedPast.end();
}

// Writes the pair the state holds now and never throws for a failed write. A failure that a retry
// could mend sets m_tokensUnstored and starts storeTokensAgain in the background, so the caller
// does not wait for it.
QCoro::Task<> AuthStateNotifier::storeTokens() {
    const auto self = shared_from_this();
    if (!mounted()) {
        co_return;
    }
    const AuthState current = state();
    if (!current.accessToken || !current.refreshToken) {
        co_return;
    }
    const auto storage = ref().container().read(secureStorageServiceProvider);
    bool failed = false;
    QString failure;
    try {
        co_await storage->updateTokens(*current.accessToken, *current.refreshToken);
    } catch (const std::exception& error) {
        failed = true;
        failure = errorText(error);
    }
    if (!mounted()) {
        co_return;
    }
    notePersistence();
    // The snapshot is compared with the state after the write. If the refresh token changed
    // meanwhile, this result says nothing about the new pair and must not touch m_tokensUnstored.
    if (state().refreshToken != current.refreshToken) {
        co_return; // a newer pair came meanwhile; its own write decides
    }
    // Without any keyring the session lasts for this run only (notePersistence told the user): nothing to retry.
    m_tokensUnstored = failed && !storage->persistenceUnavailable();
    if (!m_tokensUnstored) {
        co_return;
    }
    logLine(QStringLiteral("[AuthStateNotifier] Storing the renewed tokens failed; they are kept and stored again "
                           "shortly: ") +
            failure);
    // One loop is enough, since storeTokensOnce reads the pair from the state each time and so
    // picks up whatever is newest.
    if (!m_storingAgain) {
        m_storingAgain = true;
        detach(storeTokensAgain(), QStringLiteral("[AuthStateNotifier]"));
    }
}

// Repeats storeTokensOnce until it reports the matter settled, the session ends or another path
// clears m_tokensUnstored. The pause starts at tokenStoreRetryFirst and doubles after each round
// up to tokenStoreRetryCap.
QCoro::Task<> AuthStateNotifier::storeTokensAgain() {
    const auto self = shared_from_this();
    std::chrono::milliseconds wait = tokenStoreRetryFirst;
    while (mounted() && m_tokensUnstored && state().status == AuthStatus::authenticated) {
        TimerFactory& timers = *ref().container().read(networkTimersProvider);
        co_await sleepFor(timers, &ref().container(), wait);
        if (!mounted()) {
            co_return;
        }
        wait = std::min(wait * 2, tokenStoreRetryCap);
        // Asked again after the pause, because a sign-out or adoptTokens may have run during it.
        // Writing then would put back a session or a pair that is no longer wanted.
        if (!m_tokensUnstored || state().status != AuthStatus::authenticated) {
            break;
        }
        bool settled = false;
        try {
            // If this throws, settled stays false and the loop tries again after the next, longer
            // pause.
            settled = co_await storeTokensOnce();
        } catch (const std::exception& error) {
            logError(QStringLiteral("[AuthStateNotifier]"), QStringLiteral("Storing the renewed tokens failed again"),
                     error);
        }
        if (!mounted()) {
            co_return;
        }
        if (settled) {
            m_tokensUnstored = false;
        }
    }
    if (mounted()) {
        // Lets a later failed write start a new loop.
        m_storingAgain = false;
    }
}

// One careful attempt to bring the store up to date. True ends the retries, also when nothing was
// written because the pair was replaced, the session is gone or the store already has it. False
// asks for another round: the lease is held elsewhere, the read failed or the write failed.
QCoro::Task<bool> AuthStateNotifier::storeTokensOnce() {
    const auto self = shared_from_this();
    ProviderContainer& container = ref().container(); // not used after the first wait
    const auto storage = container.read(secureStorageServiceProvider);
    const auto sessionAccess = container.read(sessionAccessProvider);
    // Under the lease, so no other window's renewal lands between the read below and the write.
    const RefreshLease lease = co_await sessionAccess->holdRefreshLease();
    if (!mounted()) {
        co_return true;
    }
    if (lease.heldElsewhere) {
        co_return false;
    }
    const AuthState current = state();
    if (!current.accessToken || !current.refreshToken || !current.user) {
        co_return true;
    }
    // Starts as a read error, so an exception from loadSession is handled below like a read that
    // failed: nothing is written and the attempt is repeated.
    SessionLoadResult loaded{SessionLoadResult::Kind::readError, std::nullopt};
    try {
        loaded = co_await storage->loadSession();
    } catch (const std::exception& error) {
        logError(QStringLiteral("[AuthStateNotifier]"), QStringLiteral("Reading the stored session failed"), error);
    }
    if (!mounted() || state().refreshToken != current.refreshToken) {
        co_return true; // a newer pair came meanwhile; its own write decides
    }
    if (loaded.kind == SessionLoadResult::Kind::readError) {
        co_return false;
    }
    // The kind is tested first because the session may only be read when one was found.
    if (loaded.kind != SessionLoadResult::Kind::found || loaded.session->user.id() != current.user->id()) {
        // Signed out elsewhere, or another account: writing would bring back a session that was ended.
        logLine(QStringLiteral("[AuthStateNotifier] no stored session to update; the renewed tokens last this run"));
        co_return true;
    }
    const StoredSession& stored = *loaded.session;
    if (stored.refreshToken == *current.refreshToken) {
        co_return true; // stored meanwhile (a user refresh writes the pair too)
    }
    // The first test tells a lagging store from a newer one. Say this session went from R1 to R2
    // to R3 and neither write succeeded: the store still holds R1, which is in m_movedPast, so R3
    // is written. A token this session never held can come from another window's renewal and is
    // adopted if isRenewedPair agrees.
    if (!hasMovedPast(stored.refreshToken) &&
        isRenewedPair(stored.accessToken, stored.refreshToken, current.accessToken, *current.refreshToken)) {
        // Another window renewed after this one: its pair is the session now.
        logLine(QStringLiteral("[AuthStateNotifier] took the token pair another window renewed"));
        adoptTokens(stored.accessToken, stored.refreshToken);
        co_return true;
    }
    try {
        // The user is written back as the store had it; only the two tokens change.
        co_await storage->saveSession(*current.accessToken, *current.refreshToken, stored.user);
    } catch (const std::exception& error) {
        if (mounted()) {
            notePersistence();
        }
        logError(QStringLiteral("[AuthStateNotifier]"), QStringLiteral("Storing the renewed tokens failed again"),
                 error);
        co_return false;
    }
    if (mounted()) {
        logLine(QStringLiteral("[AuthStateNotifier] the renewed tokens are stored"));
    }
    co_return true;
}

// Signs out locally first and tells the server last. The state changes before the first wait, so a
// second call finds unauthenticated and returns at once. Cleanup steps that can fail are caught
// one by one, so a failure in one does not keep the later ones from running.
QCoro::Task<> AuthStateNotifier::logout() {
    const auto self = shared_from_this(); // mounted() stays answerable while the steps below wait
    if (!mounted() || state().status == AuthStatus::unauthenticated) {
        co_return;
    }
    // Copied before the state is replaced, since the signed-out state has neither. The token is
    // needed for the revocation and the id for clearing the recent searches.
    const std::optional<QString> refreshToken = state().refreshToken;
    const std::optional<QString> userId = state().user ? std::optional<QString>(state().user->id()) : std::nullopt;
    setState(AuthState::signedOut());
    m_tokensUnstored = false;

    ProviderContainer& container = ref().container(); // not used after the first wait
    const SignOutHooks hooks = container.read(signOutHooksProvider);
    const auto storage = container.read(secureStorageServiceProvider);
    // A container's own cache goes with it: the wipe below must not reach a cache that went during a wait.
    QPointer<EntityCache> cache = container.read(entityCacheProvider);
    // Transport and base URL are taken now because the revocation at the end still needs them if
    // the container has gone by then.
    const auto transport = container.read(httpTransportProvider);
    const QString baseUrlAtSignOut = container.read(apiBaseUrlProvider);
    std::shared_ptr<OfflineQueueService> queue;
    try {
        queue = container.read(offlineQueueServiceProvider);
    } catch (const std::logic_error&) {
    }
    // The user's queued writes stay stored, dormant (neither replayed nor counted) until the same user signs in
    // again: a sign-out the user chose asked about them first, and one the server forced must not lose them.
    if (queue) {
        queue->releaseUser();
    }

    if (hooks.clearBadge) {
        try {
            hooks.clearBadge();
        } catch (...) {
        }
    }
    if (hooks.clearFeatureData) {
        try {
            hooks.clearFeatureData(container);
        } catch (const std::exception& error) {
            logError(QStringLiteral("[AuthStateNotifier]"), QStringLiteral("Clearing feature data failed"), error);
        }
    }
    // The other windows are closed before the store and the cache are emptied below.
    if (hooks.closeSecondaryWindows) {
        try {
            co_await hooks.closeSecondaryWindows();
        } catch (...) {
        }
    }
    // Local secrets go first: a server that never answers the revocation must not
    // leave the tokens, the cache or the queue behind.
    try {
        co_await storage->clear();
    } catch (...) {
    }
    try {
        if (cache)
            co_await cache->wipe();
        // The wipe waits, and the cache may be destroyed meanwhile, so the pointer is tested a
        // second time.
        if (cache)
            cache->clearUser();
    } catch (...) {
    }
    if (userId && hooks.clearRecentSearches) {
        try {
            hooks.clearRecentSearches(*userId);
        } catch (...) {
        }
    }
    // Comes after the wipe, so providers that are built again do not read the old user's cached
    // data.
    if (mounted()) {
        resetUserScopedProviders(ref().container());
    }
    // A failed revocation is only logged: the local session is already gone, and there is nothing
    // to take back.
    if (refreshToken) {
        const QString baseUrl = mounted() ? ref().container().read(apiBaseUrlProvider) : baseUrlAtSignOut;
        const auto client = createBareClient(baseUrl, transport, std::chrono::seconds(10));
        Json body = refreshBody(*refreshToken);
        try {
            co_await client->post(QStringLiteral("/auth/logout"), std::move(body));
        } catch (const std::exception& error) {
            logError(QStringLiteral("[AuthStateNotifier]"), QStringLiteral("Refresh-token revocation failed"), error);
        }
    }
}

std::optional<QString> AuthSessionAccess::accessToken() const {
    return m_container ? m_container->read(authStateProvider).accessToken : std::nullopt;
}

std::optional<QString> AuthSessionAccess::refreshToken() const {
    return m_container ? m_container->read(authStateProvider).refreshToken : std::nullopt;
}

QCoro::Task<> AuthSessionAccess::updateTokens(QString accessToken, QString refreshToken) {
    if (!m_container) {
        co_return;
    }
    // Nothing after the wait reads the container.
    co_await m_container->read(authStateProvider.notifier())
        .updateTokens(std::move(accessToken), std::move(refreshToken));
}

// Follows the same rule as a rejected token in hydrate: a window with a handler only closes and
// leaves the shared store alone. Otherwise logout runs detached, so the caller does not wait for
// it.
void AuthSessionAccess::startSignOut() {
    if (!m_container) {
        return;
    }
    if (const std::function<void()> ended = m_container->read(sessionEndedHandlerProvider)) {
        logLine(QStringLiteral("[AuthStateNotifier] the server ended the session; this window closes"));
        ended();
        return;
    }
    detach(m_container->read(authStateProvider.notifier()).logout(), QStringLiteral("[AuthStateNotifier]"));
}

// Keeps renewals in different windows apart through a lock on a shared path. With an empty path no
// lock is taken and a default lease is returned. Callers have to look at heldElsewhere, because
// waiting up to refreshLeaseWait can end without the lock.
QCoro::Task<RefreshLease> AuthSessionAccess::holdRefreshLease() {
    if (!m_container) {
        co_return RefreshLease{};
    }
    const QString path = m_container->read(sessionRefreshLockPathProvider);
    if (path.isEmpty()) {
        co_return RefreshLease{};
    }
    TimerFactory* timers = m_container->read(sessionRefreshLeaseTimersProvider);
    const CrossProcessLock::Attempt attempt = co_await CrossProcessLock::acquire(path, refreshLeaseWait, timers);
    co_return RefreshLease{attempt.lock, attempt.heldElsewhere};
}

// Gives the pair in the store only if it belongs to the user signed in here and is not one this
// session has already replaced.
QCoro::Task<std::optional<StoredTokenPair>> AuthSessionAccess::storedTokens() {
    if (!m_container) {
        co_return std::nullopt;
    }
    const AuthState& state = m_container->read(authStateProvider);
    // Copied before the wait, because `state` refers into the container, which may change or go
    // while the store is read.
    const std::optional<QString> userId = state.user ? std::optional<QString>(state.user->id()) : std::nullopt;
    const auto storage = m_container->read(secureStorageServiceProvider);
    const SessionLoadResult loaded = co_await storage->loadSession();
    if (loaded.kind != SessionLoadResult::Kind::found || !userId || loaded.session->user.id() != *userId) {
        co_return std::nullopt;
    }
    // The container is tested again after the wait. If the state holds R2 and the store still has
    // R1, returning R1 would pass a spent token off as another window's renewal.
    if (m_container && m_container->read(authStateProvider.notifier()).hasMovedPast(loaded.session->refreshToken)) {
        co_return std::nullopt; // this session's newer pair has not reached the store yet
    }
    co_return StoredTokenPair{loaded.session->accessToken, loaded.session->refreshToken};
}

void AuthSessionAccess::adoptTokens(const QString& accessToken, const QString& refreshToken) {
    if (m_container) {
        m_container->read(authStateProvider.notifier()).adoptTokens(accessToken, refreshToken);
    }
}

// The client refreshAtBoot posts through. It gets only a base URL, a transport and 10-second
// limits, without the session or the queue the main client is given, so renewing a token does not
// itself depend on the session's tokens.
std::shared_ptr<ApiClient> buildAuthRefreshClient(Ref& ref) {
    ClientOptions options;
    options.baseUrl = ref.watch(apiBaseUrlProvider);
    options.connectTimeout = std::chrono::seconds(10);
    options.receiveTimeout = std::chrono::seconds(10);
    return std::make_shared<ApiClient>(std::move(options), ref.watch(httpTransportProvider));
}

namespace {
// Used when a container has no offline queue: nothing can be queued, so writes fail normally.
class NoOfflineQueue final : public OfflineWriteQueue {
public:
    QCoro::Task<QString> enqueue(std::optional<Json>, QString, std::optional<QString>, QString, QString) override {
        throw std::runtime_error("no offline queue in this window");
        // Never reached, but it makes the function a coroutine: the exception is then kept in the
        // task and thrown where the task is awaited, not at the call.
        co_return QString();
    }
};
} // namespace

// Gathers what the main client needs from the container. The offline queue is the one optional
// part: a missing one shows as std::logic_error and is replaced by NoOfflineQueue.
std::shared_ptr<ApiClient> buildMainApiClient(Ref& ref) {
    MainClientParts parts;
    parts.baseUrl = ref.watch(apiBaseUrlProvider);
    parts.transport = ref.watch(httpTransportProvider);
    const auto connectivity = ref.read(connectivityServiceProvider);
    // Asked at each call, so the client sees the connection as it is then and not as it was when
    // the client was built.
    parts.isOnline = [connectivity] { return connectivity->status() == ConnectivityStatus::online; };
    try {
        parts.queue = ref.read(offlineQueueServiceProvider);
    } catch (const std::logic_error&) {
        parts.queue = std::make_shared<NoOfflineQueue>();
    }
    parts.session = ref.read(sessionAccessProvider);
    parts.timers = ref.read(networkTimersProvider);
    const Clock* clock = ref.read(networkClockProvider);
    // Microseconds to whole milliseconds: 1700000000123456 becomes 1700000000123. The lambda keeps
    // only the pointer, so the clock must outlive the client.
    parts.now = [clock] { return clock->nowMicroseconds() / 1000; };
    return createMainClient(std::move(parts));
}

} // namespace korvella
