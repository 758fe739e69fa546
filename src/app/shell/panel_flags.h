#pragma once

#include "core/state/notifier.h"
#include "core/state/provider.h"

namespace korvella {

// A bool flag of the frame: toggle, setTrue and setFalse each return the new value.
class BoolStateNotifier : public Notifier<bool> {
public:
    explicit BoolStateNotifier(bool initial = false)
        : m_initial(initial) {}
    bool build(Ref&) override { return m_initial; }
    virtual bool toggle() {
        setState(!state());
        return state();
    }
    bool setTrue() {
        setState(true);
        return true;
    }
    bool setFalse() {
        setState(false);
        return false;
    }

private:
    bool m_initial;
};

// The sidebar's collapsed flag, kept only in the local preference sidebar_collapsed.
class SidebarCollapsedNotifier : public BoolStateNotifier {
public:
    static constexpr const char* preferenceKey = "sidebar_collapsed";
    bool build(Ref& ref) override;
    void load();
    bool toggle() override;
};

inline const auto sidebarStateProvider = NotifierProvider<SidebarCollapsedNotifier>();
inline const auto detailPanelVisibleProvider =
    NotifierProvider<BoolStateNotifier>([] { return std::make_shared<BoolStateNotifier>(true); });
inline const auto aiPanelProvider = NotifierProvider<BoolStateNotifier>();
inline const auto scratchPadVisibilityProvider = NotifierProvider<BoolStateNotifier>();

} // namespace korvella
