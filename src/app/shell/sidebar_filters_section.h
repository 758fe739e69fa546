#pragma once

#include "app/shell/sidebar_feature_sections.h"
#include "core/state/subscription.h"
#include "data/models/pinned_filter.h"

#include <QCoroTask>
#include <QList>
#include <QPointer>

class QLabel;
class QVBoxLayout;

namespace korvella {

class PressableControl;
class SidebarFilterRow;

// The sidebar's saved filters under their "Filters" header: "+" makes one, a row opens "/filters/<id>", its menu
// edits or deletes it. The filter of the open page is marked. While the list has not loaded (or failed) the
// section takes no room; an empty list shows "Click + to create a filter".
class SavedFiltersSidebarSection : public SidebarFiltersSection {
    Q_OBJECT
public:
    SavedFiltersSidebarSection(ProviderContainer& container, RouteNavigator* navigator, QWidget* parent = nullptr);

    void setLocation(const QString& location) override;
    // The id of "/filters/<id>", or empty.
    static QString selectedFilterId(const QString& location);

    bool expanded() const { return m_expanded; }
    void toggleExpanded();
    QList<SidebarFilterRow*> rows() const { return m_rows; }
    QLabel* hint() const { return m_hint; }
    PressableControl* addButton() const { return m_add; }

    void openCreate();
    void editFilter(const PinnedFilter& filter);
    // Asks "Delete Filter"; on "Delete" deletes it and leaves its page for Today.
    void confirmDelete(const PinnedFilter& filter);

private:
    friend QCoro::Task<> runSidebarFilterDelete(QPointer<SavedFiltersSidebarSection> section,
                                                ProviderContainer* container, PinnedFilter filter);
    void rebuild();

    ProviderContainer& m_container;
    RouteNavigator* m_navigator;
    bool m_expanded = true;
    QWidget* m_header;
    PressableControl* m_add;
    QWidget* m_chevron;
    QWidget* m_body;
    QVBoxLayout* m_bodyLayout;
    QLabel* m_hint = nullptr;
    QList<SidebarFilterRow*> m_rows;
    Subscription m_filters;
};

} // namespace korvella
