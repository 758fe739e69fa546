#include "app/shell/sidebar_feature_sections.h"

#include "app/shell/favorites_sidebar_section.h"
#include "app/shell/sidebar_filters_section.h"
#include "app/shell/sidebar_row_actions.h"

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

extern const Provider<SidebarFeatureHooks> sidebarFeatureHooksProvider = Provider<SidebarFeatureHooks>([](Ref&) {
    SidebarFeatureHooks hooks;
    // The create-area dialog, then the create flow with its toast.
    hooks.addArea = [](QWidget* context) { sidebarRowActions::addArea(context); };
    hooks.filters = [](ProviderContainer& container, RouteNavigator* navigator) -> SidebarFiltersSection* {
        return new SavedFiltersSidebarSection(container, navigator);
    };
    hooks.favorites = &makeFavoritesSidebarSection;
    return hooks;
});

} // namespace korvella
