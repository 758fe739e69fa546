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

// Providers declared in the header, defined once here.
namespace korvella {

extern const Provider<SidebarFeatureHooks> sidebarFeatureHooksProvider =
    Provider<SidebarFeatureHooks>([](Ref&) { return SidebarFeatureHooks{}; });

} // namespace korvella
