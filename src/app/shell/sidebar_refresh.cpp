#include "app/shell/sidebar_refresh.h"

#include "core/log/log.h"
#include "data/sync/sync_providers.h"

namespace korvella {

QCoro::Task<> SidebarRefreshNotifier::refresh() {
    auto self = shared_from_this();
    if (!mounted() || state())
        co_return;
    setState(true);
    try {
        const GlobalRefresh action = ref().container().read(globalRefreshProvider);
        QCoro::Task<> running = action();
        co_await running;
    } catch (const std::exception& error) {
        // The refresh reports its own failures; the indicator only has to go away.
        logLine(QStringLiteral("[Sidebar] Refresh failed: ") + errorText(error));
    } catch (...) {
        logLine(QStringLiteral("[Sidebar] Refresh failed"));
    }
    if (mounted())
        setState(false);
}

} // namespace korvella

// Providers declared in the header, defined once here.
namespace korvella {

extern const NotifierProvider<SidebarRefreshNotifier> sidebarRefreshProvider =
    NotifierProvider<SidebarRefreshNotifier>();

} // namespace korvella
