#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <array>
#include <optional>

namespace korvella {

enum class NavDestinationId {
    today,
    inbox,
    tomorrow,
    next7Days,
    someday,
    completed,
    calendar,
    goals,
    habits,
    notes,
    people,
    organizations,
    graph,
    scratchPad,
    aiChat,
    statistics,
    memories,
    settings,
};
inline constexpr int navDestinationCount = 18;

enum class NavCountKind { none, inbox, today, tomorrow, next7Days, notes, people };

enum class SidebarItem {
    tomorrow,
    next7Days,
    calendar,
    someday,
    completed,
    savedFilters,
    notes,
    goals,
    habits,
    people,
    organizations,
    graph,
    statistics,
    memories,
};
inline constexpr int sidebarItemCount = 14;

enum class SidebarSection { views, organization, areas };
inline constexpr int sidebarSectionCount = 3;

// What every navigation surface shows of one destination.
struct NavDestination {
    NavDestinationId id;
    const char* name; // the value name, as stored lists hold it
    const char* label;
    const char* description;
    const char* route; // nullptr for scratchPad and aiChat
    char32_t icon;
    char32_t activeIcon;
    NavCountKind countKind;
    std::optional<SidebarItem> sidebarItem;
};

// The fixed table of the application's top-level places.
namespace navDestinations {
const NavDestination& of(NavDestinationId id);
const std::array<NavDestinationId, navDestinationCount>& all();
// The routes under which the destination is current ("/home" also counts for Today).
QStringList matchRoutes(NavDestinationId id);
// The location equals a match route, or begins with one followed by "/".
bool matchesLocation(NavDestinationId id, const QString& location);
std::optional<int> indexOfCurrentDestination(const QList<NavDestinationId>& destinations, const QString& location);
// Exact route equality, in enumeration order.
std::optional<NavDestinationId> destinationForRoute(const QString& route);
// The listing order of the sidebar, the drawer and the picker (Inbox before Today).
const QList<NavDestinationId>& visibleViewOrder();
bool isTopGroup(NavDestinationId id);
} // namespace navDestinations

const char* sidebarItemName(SidebarItem item);
const char* sidebarSectionName(SidebarSection section);

} // namespace korvella
