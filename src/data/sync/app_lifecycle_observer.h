#pragma once

#include "core/services/app_lifecycle.h"

#include <functional>

namespace korvella {

class ProviderContainer;
class RealtimeService;
class SyncService;

// What the resume sequence asks of parts built elsewhere; an empty hook is skipped.
struct AppLifecycleHooks {
    // Invalidates todayAnchorProvider, so lists that depend on today's date recompute it.
    std::function<void(ProviderContainer&)> invalidateTodayAnchor;
    // Forgets the badge's last-sent count and sends the Today count again.
    std::function<void(ProviderContainer&)> resendBadge;
    // Arms the timers that wait for a wall-clock time again (the daily note's midnight): a suspend stops them.
    std::function<void(ProviderContainer&)> rearmDayTimers;
};

// The root view's lifecycle observer: on resume it refreshes the data and restarts the
// poller and the realtime stream; on pause it flushes the interaction log and pauses both.
class AppLifecycleObserver {
public:
    AppLifecycleObserver(ProviderContainer& container, SyncService& sync, RealtimeService& realtime,
                         AppLifecycleHooks hooks = {});

    void didChangeAppLifecycleState(AppLifecycleState state);

private:
    void resumed();
    void paused();

    ProviderContainer& m_container;
    SyncService& m_sync;
    RealtimeService& m_realtime;
    AppLifecycleHooks m_hooks;
};

} // namespace korvella
