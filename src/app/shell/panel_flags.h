#pragma once

#include "core/state/notifier.h"
#include "core/state/provider.h"
#include "shared/components/detail_panel/detail_panel_state.h"
#include "shared/utils/ai_panel_state.h"
#include "shared/utils/bool_state_notifier.h"

namespace korvella {

// The sidebar's collapsed flag, kept only in the local preference sidebar_collapsed.
class SidebarCollapsedNotifier : public BoolStateNotifier {
public:
    static constexpr const char* preferenceKey = "sidebar_collapsed";
    bool build(Ref& ref) override;
    void load();
    bool toggle() override;
};

extern const NotifierProvider<SidebarCollapsedNotifier> sidebarStateProvider;

} // namespace korvella
