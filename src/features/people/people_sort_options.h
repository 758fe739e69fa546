#pragma once

#include "features/people/organization_providers.h"
#include "features/people/people_providers.h"
#include "shared/components/menus/sort_menu_button.h"

#include <QList>
#include <QString>

namespace korvella {

// What the people and organization sort menus show of each option.
QString peopleSortOptionLabel(PeopleSortOption option);
char32_t peopleSortOptionIcon(PeopleSortOption option);
QString orgSortOptionLabel(OrgSortOption option);
char32_t orgSortOptionIcon(OrgSortOption option);

// The options of each menu in their order (by organization, alphabetical, date added; alphabetical, date added):
// a menu index is the position in these lists.
const QList<PeopleSortOption>& peopleSortMenuOrder();
const QList<OrgSortOption>& orgSortMenuOrder();
// The entries of the menus, in the same order.
QList<SortMenuOption> peopleSortMenuOptions();
QList<SortMenuOption> orgSortMenuOptions();
// The menu index of an option.
int peopleSortMenuIndex(PeopleSortOption option);
int orgSortMenuIndex(OrgSortOption option);

} // namespace korvella
