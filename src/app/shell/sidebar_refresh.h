#pragma once

#include "core/state/notifier.h"
#include "core/state/provider.h"

#include <qcoro/qcorotask.h>

namespace korvella {

// Whether the sidebar's pull-to-refresh is running: true from the release until the global refresh completes.
class SidebarRefreshNotifier : public Notifier<bool> {
public:
    bool build(Ref&) override { return false; }
    // Runs the action that globalRefreshProvider holds; a pull while one runs joins it. Never fails.
    QCoro::Task<> refresh();
};

extern const NotifierProvider<SidebarRefreshNotifier> sidebarRefreshProvider;

} // namespace korvella
