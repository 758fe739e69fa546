/*
 * Connects notifications and the launcher badge to the main window's view. Clicks reach the router
 * and the window through two hooks, while changes of the session and of the Today count both end
 * in updateBadge(). That method reads both values afresh, so it does not matter which change comes
 * first. composeNotifications() separately gives the sync hooks their reminder notifier.
 */
#include "app/notification_host.h"

#include "app/app_router.h"
#include "core/async/detached.h"
#include "core/services/notification_service.h"
#include "core/services/service_providers.h"
#include "core/state/provider_container.h"
#include "data/session/auth_state.h"
#include "data/session/session_providers.h"
#include "data/sync/sync_providers.h"
#include "features/notifications/notification_actions.h"
#include "features/tasks/task_lists.h"

namespace korvella {

namespace {

// Acts on the top-level window around the view, so the view may be a nested widget; a null view
// does nothing.
void raiseWindowOf(QWidget* view) {
    QWidget* window = view ? view->window() : nullptr;
    if (!window) {
        return;
    }
    if (window->isMinimized()) {
        window->showNormal();
    } else {
        window->show();
    }
    window->raise();
    window->activateWindow();
}

} // namespace

NotificationHost::NotificationHost(ProviderContainer& container, QWidget* view)
    : QObject(view)
    , m_container(container)
    , m_view(view) {
    // The navigate hook keeps a reference to the container, which must outlive the host. The raise
    // hook goes through m_view, which turns null if the widget is deleted.
    NotificationActions::Hooks hooks;
    hooks.navigate = [&container](const QString& location) { container.read(appRouterProvider)->go(location); };
    hooks.raiseWindow = [this] { raiseWindowOf(m_view); };
    m_actions =
        std::make_unique<NotificationActions>(container, container.read(notificationServiceProvider), std::move(hooks));
    // Sign-out takes this path too: the reset is skipped and updateBadge() sends 0.
    m_auth = container.listen(authStateProvider, [this](const AuthState& state) {
        if (state.isSignedIn()) {
            // A new session sends its count even when it equals the last one sent.
            m_container.read(badgeServiceProvider)->resetLastCount();
        }
        updateBadge();
    });
    m_today = container.listen(todayCountProvider, [this](const qsizetype&) { updateBadge(); });
    updateBadge();
}

// Defined here because the unique_ptr needs the full NotificationActions type, which the header
// only declares.
NotificationHost::~NotificationHost() = default;

void NotificationHost::resumed() {
    // The reset comes first, so the badge goes out again even with an unchanged count.
    m_container.read(badgeServiceProvider)->resetLastCount();
    updateBadge();
    m_container.read(notificationServiceProvider)->checkDue();
}

void NotificationHost::updateBadge() {
    // With 5 tasks today the badge is 5 while signed in and 0 when signed out, when the count is
    // not read at all.
    const bool signedIn = m_container.read(authStateProvider).isSignedIn();
    const int count = signedIn ? static_cast<int>(m_container.read(todayCountProvider)) : 0;
    detach(m_container.read(badgeServiceProvider)->setBadge(count), QStringLiteral("[BadgeService]"));
}

} // namespace korvella

// Providers declared in the header, defined once here.
namespace korvella {

namespace {

// The realtime stream's notifier over the container's service, kept as long as the container.
const Provider<std::shared_ptr<ServiceReminderNotifier>> serviceReminderNotifierProvider =
    Provider<std::shared_ptr<ServiceReminderNotifier>>(
        [](Ref& ref) { return std::make_shared<ServiceReminderNotifier>(ref.read(notificationServiceProvider)); });

} // namespace

void composeNotifications(ProviderContainer& container) {
    // The hook holds a raw pointer; the provider's shared_ptr in the container is what keeps the
    // notifier alive.
    container.read(syncHooksProvider)->reminderNotifier = container.read(serviceReminderNotifierProvider).get();
}

} // namespace korvella
