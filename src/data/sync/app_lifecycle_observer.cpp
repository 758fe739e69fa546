#include "data/sync/app_lifecycle_observer.h"

#include "core/async/detached.h"
#include "core/log/log.h"
#include "core/services/realtime_service.h"
#include "core/services/sync_service.h"
#include "data/session/session_providers.h"
#include "data/sync/sync_providers.h"

namespace korvella {

namespace {
const QString kLifecycle = QStringLiteral("[AppLifecycle]");
} // namespace

AppLifecycleObserver::AppLifecycleObserver(ProviderContainer& container, SyncService& sync, RealtimeService& realtime,
                                           AppLifecycleHooks hooks)
    : m_container(container)
    , m_sync(sync)
    , m_realtime(realtime)
    , m_hooks(std::move(hooks)) {}

void AppLifecycleObserver::didChangeAppLifecycleState(AppLifecycleState state) {
    // Called from a signal: nothing may escape into the event loop.
    try {
        if (state == AppLifecycleState::resumed) {
            resumed();
        } else if (state == AppLifecycleState::paused) {
            paused();
        }
    } catch (const std::exception& error) {
        logError(kLifecycle, QStringLiteral("Lifecycle change failed"), error);
    }
}

void AppLifecycleObserver::resumed() {
    if (m_hooks.invalidateTodayAnchor) {
        m_hooks.invalidateTodayAnchor(m_container);
    }
    if (m_hooks.rearmDayTimers) {
        m_hooks.rearmDayTimers(m_container);
    }
    if (m_container.read(authStateProvider).status != AuthStatus::authenticated) {
        return;
    }
    const GlobalRefresh refresh = m_container.read(globalRefreshProvider);
    detach(refresh(), kLifecycle);
    m_sync.resume();
    m_realtime.resume();
    if (m_hooks.resendBadge) {
        m_hooks.resendBadge(m_container);
    }
    detach(m_container.read(authStateProvider.notifier()).refreshCurrentUser(3), kLifecycle);
}

void AppLifecycleObserver::paused() {
    if (m_container.read(authStateProvider).isSignedIn()) {
        detach(m_container.read(interactionsLoggerProvider)->flushOnce(), kLifecycle);
    }
    m_sync.pause();
    m_realtime.pause();
}

} // namespace korvella
