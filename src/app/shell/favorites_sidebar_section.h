#pragma once

#include "app/shell/sidebar_feature_sections.h"
#include "core/state/subscription.h"
#include "data/models/resolved_favorite.h"

#include <QList>

class QVBoxLayout;

namespace korvella {

class SidebarFavoriteRow;
class PressableControl;

// Whether a sidebar favourite is the open page: its route or a page below it; a saved filter by its results page.
bool isFavoriteSelected(const ResolvedFavorite& favorite, const QString& location);

// The sidebar's Favorites block: a header that folds it and one row per resolved favourite. With none it takes
// no room at all.
class FavoritesSidebarSection : public SidebarFavoritesSection {
    Q_OBJECT
public:
    FavoritesSidebarSection(ProviderContainer& container, RouteNavigator* navigator, QWidget* parent = nullptr);

    void setLocation(const QString& location) override;
    bool isExpanded() const { return m_expanded; }
    void setExpanded(bool expanded);
    QList<SidebarFavoriteRow*> rows() const { return m_rows; }
    PressableControl* header() const { return m_header; }

protected:
    bool event(QEvent* event) override;

private:
    void showFavorites(const QList<ResolvedFavorite>& favorites);
    void rebuildRows();
    void open(const ResolvedFavorite& favorite);
    void remove(const ResolvedFavorite& favorite);

    ProviderContainer& m_container;
    RouteNavigator* m_navigator;
    QList<ResolvedFavorite> m_favorites;
    bool m_expanded = true;
    PressableControl* m_header;
    QWidget* m_body;
    QVBoxLayout* m_bodyLayout;
    QList<SidebarFavoriteRow*> m_rows;
    Subscription m_watch;
};

// The hook the sidebar builds its Favorites block with.
SidebarFavoritesSection* makeFavoritesSidebarSection(ProviderContainer& container, RouteNavigator* navigator);

} // namespace korvella
