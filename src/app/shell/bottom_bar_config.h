#pragma once

#include "app/shell/nav_destinations.h"
#include "app/shell/panel_flags.h"
#include "core/json/json.h"
#include "core/state/notifier.h"
#include "core/state/provider.h"
#include "data/preferences/synced_preference.h"

#include <QList>

#include <optional>

namespace korvella {

class PreferencesStore;

// The destinations of the compact bottom bar, in bar order: 2 to 5 of them, without repeats.
struct BottomBarState {
    static constexpr int minItems = 2;
    static constexpr int maxItems = 5;
    QList<NavDestinationId> items;

    static BottomBarState first();
    friend bool operator==(const BottomBarState&, const BottomBarState&) = default;
};

// Holds which destinations the bottom bar shows: the server copy, the local copy and optimistic changes.
// Server writes run one after another; a failed write restores the list the server last accepted, and only
// when no later change replaced it. A write queued offline keeps its change (the queue delivers it later).
class BottomBarConfig : public SyncedPreference<BottomBarState> {
public:
    static constexpr const char* localKey = "bottom_bar_enabled_order";
    static constexpr const char* serverKey = "bottombar_order";

    BottomBarConfig();
    BottomBarState build(Ref& ref) override;
    QCoro::Task<> load();
    QCoro::Task<> setOrder(QList<NavDestinationId> order);
    QCoro::Task<> toggleItem(NavDestinationId destination);
    QCoro::Task<> moveItem(int from, int to);
    QCoro::Task<> insertAt(NavDestinationId destination, int index);
    QCoro::Task<> removeItem(NavDestinationId destination);

    // The usable destinations of a stored list, or nothing when fewer than 2 are usable.
    static std::optional<QList<NavDestinationId>> parseNavDestinations(const Json& list);
    static Json namesOf(const QList<NavDestinationId>& order);

private:
    void storeLocally(const QList<NavDestinationId>& order);
    PreferencesStore* store();

    // What the server (or, signed out, the local copy) last accepted.
    QList<NavDestinationId> m_accepted;
    // The change count when the state was built: a later change outranks the stored copies.
    quint64 m_builtAt = 0;
};

extern const NotifierProvider<BottomBarConfig> bottomBarConfigProvider;
// True while the user rearranges the bottom bar.
extern const NotifierProvider<BoolStateNotifier> bottomBarEditModeProvider;

} // namespace korvella
