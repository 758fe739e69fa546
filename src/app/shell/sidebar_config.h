#pragma once

#include "app/shell/nav_destinations.h"
#include "core/json/json.h"
#include "core/state/provider.h"
#include "data/preferences/synced_preference.h"

#include <array>

namespace korvella {

class PreferencesStore;

// Which sidebar items are listed and which sections start collapsed.
struct SidebarConfig {
    std::array<bool, sidebarItemCount> items{};
    std::array<bool, sidebarSectionCount> sections{};

    static SidebarConfig defaults();
    bool isItemVisible(SidebarItem item) const { return items[static_cast<int>(item)]; }
    bool isSectionCollapsed(SidebarSection section) const { return sections[static_cast<int>(section)]; }
    // The server form: every item_<name> and section_<name> member.
    Json toJson() const;
    // From a server `sidebar_config` object; throws std::invalid_argument on a member that is not a bool.
    static SidebarConfig fromServer(const Json& object);
    // From the local copy; a stored value that is not a bool keeps that flag's default.
    static SidebarConfig fromLocal(const PreferencesStore& store);
    // Writes every flag; stops at the first failed write.
    void writeLocal(PreferencesStore& store) const;

    friend bool operator==(const SidebarConfig&, const SidebarConfig&) = default;
};

// Holds the sidebar configuration: optimistic changes, the local copy, and the server copy.
// Server writes run one after another; a failed one (signed out included) restores only its own flag, and only
// when no later change touched it. A write queued offline keeps its optimistic state (the queue delivers it later).
class SidebarConfigNotifier : public SyncedPreference<SidebarConfig> {
public:
    SidebarConfigNotifier();
    SidebarConfig build(Ref& ref) override;
    QCoro::Task<> load();
    QCoro::Task<> toggleItemVisible(SidebarItem item);
    QCoro::Task<> setSectionVisible(SidebarSection section, bool collapsed);
    QCoro::Task<> reset();
    // True once the first load has settled, whatever it found.
    bool hasLoaded() const { return m_loaded; }

private:
    QCoro::Task<> change(QString localKey, QString serverKey, bool value, bool previous, int index, bool isItem);
    PreferencesStore* store();

    bool m_loaded = false;
};

extern const NotifierProvider<SidebarConfigNotifier> sidebarConfigProvider;

} // namespace korvella
