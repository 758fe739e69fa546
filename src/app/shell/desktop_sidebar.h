#pragma once

#include "app/shell/nav_destinations.h"
#include "core/state/subscription.h"

#include <QWidget>

#include <functional>

class QVBoxLayout;

namespace korvella {

class AnimationController;
class LoadingSpinner;
class ProviderContainer;
class PullToRefresh;
class RouteNavigator;
class SidebarAreasBody;
class SidebarFavoritesSection;
class SidebarFiltersSection;
class SidebarFooter;
class SidebarSearchButton;

// A titled block of the sidebar that unrolls and rolls up (200 ms) on a click of its header; the new
// collapsed flag goes to the sidebar configuration without waiting.
class CollapsibleSidebarSection : public QWidget {
    Q_OBJECT
public:
    CollapsibleSidebarSection(SidebarSection key, QString title, bool startsExpanded,
                              std::function<void(bool collapsed)> onToggle, QWidget* parent = nullptr);
    QVBoxLayout* body() const { return m_bodyLayout; }
    bool expanded() const { return m_expanded; }
    void toggle();
    // Takes a stored collapsed flag without animating or storing it, unless the user has toggled the section.
    void followStoredFlag(bool collapsed);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void relayout();
    SidebarSection m_key;
    QWidget* m_header;
    QWidget* m_body;
    QVBoxLayout* m_bodyLayout;
    AnimationController* m_reveal;
    std::function<void(bool)> m_onToggle;
    bool m_expanded;
    bool m_touched = false;
};

// The navigation column of the wide layout, 260 wide: header, search, one list that can be pulled down to
// refresh (destination rows, favourites, Views, saved filters, Areas), and the footer.
class DesktopSidebar : public QWidget {
    Q_OBJECT
public:
    static constexpr int fixedWidth = 260;
    DesktopSidebar(ProviderContainer& container, RouteNavigator* navigator, std::function<void()> onCollapse,
                   QWidget* parent = nullptr);
    void setLocation(const QString& location);
    QString location() const { return m_location; }
    // The labels of the destination rows, top to bottom.
    QStringList rowLabels() const;
    CollapsibleSidebarSection* section(SidebarSection key) const;
    SidebarSearchButton* searchButton() const { return m_search; }
    SidebarFooter* footer() const { return m_footer; }
    SidebarFavoritesSection* favoritesSection() const { return m_favorites; }
    // Null while the configuration hides the saved filters.
    SidebarFiltersSection* filtersSection() const { return m_filters; }
    SidebarAreasBody* areasBody() const { return m_areasBody; }
    QWidget* scrollArea() const { return m_scroll; }
    PullToRefresh* pullToRefresh() const { return m_pull; }
    // Shown while the list is pulled and until the refresh it started completes.
    QWidget* refreshIndicator() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void rebuild();
    void placeIndicator();
    ProviderContainer& m_container;
    RouteNavigator* m_navigator;
    QString m_location;
    SidebarSearchButton* m_search;
    QWidget* m_scroll;
    QWidget* m_list;
    QVBoxLayout* m_listLayout;
    QWidget* m_topRows;
    QWidget* m_filtersSlot;
    std::vector<QWidget*> m_rows;
    SidebarFavoritesSection* m_favorites = nullptr;
    SidebarFiltersSection* m_filters = nullptr;
    CollapsibleSidebarSection* m_views = nullptr;
    CollapsibleSidebarSection* m_areas = nullptr;
    SidebarAreasBody* m_areasBody = nullptr;
    SidebarFooter* m_footer;
    PullToRefresh* m_pull;
    LoadingSpinner* m_indicator;
    bool m_refreshing = false;
    bool m_followedLoad = false;
    Subscription m_refresh;
    Subscription m_counts;
    Subscription m_config;
};

} // namespace korvella
