#include "app/shell/sidebar_feature_sections.h"

namespace korvella {

SidebarFavoritesSection::SidebarFavoritesSection(QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("sidebarFavorites"));
}

SidebarFiltersSection::SidebarFiltersSection(QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("sidebarFilters"));
}

} // namespace korvella
