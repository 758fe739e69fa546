/*
 * Holds the table of navigation destinations and answers questions about it: which entry belongs
 * to an id, which destination a location falls under, and in what order they are listed. Lookups
 * by id index the table directly, and the route functions build on those lookups. Table rows and
 * name arrays therefore have to stay in the order of their enums, since nothing here checks that
 * they agree.
 */
#include "app/shell/nav_destinations.h"

namespace korvella {

namespace {

using D = NavDestinationId;
using K = NavCountKind;
using S = SidebarItem;

// Glyphs: the bundled font has one form per symbol, so the active icon repeats it where no filled twin exists.
const NavDestination table[navDestinationCount] = {
    {D::today, "today", "Today", "Tasks due today", "/tasks/today", 0xF4BC, 0xF4BC, K::today, std::nullopt},
    {D::inbox, "inbox", "Inbox", "Unorganized tasks", "/tasks/inbox", 0xF126, 0xF126, K::inbox, std::nullopt},
    {D::tomorrow, "tomorrow", "Tomorrow", "Tasks due tomorrow", "/tasks/tomorrow", 0xE09C, 0xE09C, K::tomorrow,
     S::tomorrow},
    {D::next7Days, "next7Days", "Next 7 Days", "Tasks due in the next 7 days", "/tasks/next7days", 0xF02C, 0xF02C,
     K::next7Days, S::next7Days},
    {D::someday, "someday", "Someday", "Tasks without due dates", "/tasks/someday", 0xF56F, 0xF56F, K::none,
     S::someday},
    {D::completed, "completed", "Completed", "Completed tasks", "/tasks/completed", 0xE15A, 0xE159, K::none,
     S::completed},
    {D::calendar, "calendar", "Calendar", "Calendar view", "/calendar", 0xEF11, 0xEF11, K::none, S::calendar},
    {D::goals, "goals", "Goals", "Track your goals", "/goals", 0xE28E, 0xE28E, K::none, S::goals},
    {D::habits, "habits", "Habits", "Build daily habits", "/habits", 0xE392, 0xE392, K::none, S::habits},
    {D::notes, "notes", "Notes", "Notes & documents", "/notes", 0xEE93, 0xEE93, K::notes, S::notes},
    {D::people, "people", "People", "Contacts & mentions", "/people", 0xE2EB, 0xE488, K::people, S::people},
    {D::organizations, "organizations", "Organizations", "Companies & groups", "/organizations", 0xEF0B, 0xEF0B,
     K::none, S::organizations},
    {D::graph, "graph", "Connections", "Relationship visualization", "/graph", 0xE33C, 0xE33C, K::none, S::graph},
    {D::scratchPad, "scratchPad", "Scratch Pad", "Ephemeral notes overlay", nullptr, 0xE0F4, 0xE0F4, K::none,
     std::nullopt},
    {D::aiChat, "aiChat", "AI Chat", "AI assistant", nullptr, 0xE0B7, 0xE0B7, K::none, std::nullopt},
    {D::statistics, "statistics", "Statistics", "Analytics, growth & achievements", "/statistics", 0xF0314, 0xF0314,
     K::none, S::statistics},
    {D::memories, "memories", "Looking Back", "Notes & moments from this day in past years", "/memories", 0xE518,
     0xE518, K::none, S::memories},
    {D::settings, "settings", "Settings", "App preferences", "/settings", 0xE57F, 0xE57F, K::none, std::nullopt},
};

} // namespace

namespace navDestinations {

// The id is the row number: inbox has the value 1 and so must be the second row. Adding an id
// means adding its row at the same position and raising navDestinationCount.
const NavDestination& of(NavDestinationId id) {
    return table[static_cast<int>(id)];
}

const std::array<NavDestinationId, navDestinationCount>& all() {
    static const auto values = [] {
        std::array<NavDestinationId, navDestinationCount> out{};
        // Relies on the ids running from 0 without gaps, which gives 0 to 17 for the 18
        // destinations.
        for (int i = 0; i < navDestinationCount; ++i)
            out[i] = static_cast<NavDestinationId>(i);
        return out;
    }();
    return values;
}

// Empty for the destinations that have no route. Today gives both "/tasks/today" and "/home".
QStringList matchRoutes(NavDestinationId id) {
    const NavDestination& d = of(id);
    if (!d.route)
        return {};
    QStringList routes{QString::fromLatin1(d.route)};
    if (id == NavDestinationId::today)
        routes.append(QStringLiteral("/home"));
    return routes;
}

bool matchesLocation(NavDestinationId id, const QString& location) {
    for (const QString& route : matchRoutes(id)) {
        // The slash keeps the match to whole path segments: "/notes/42" falls under "/notes", but
        // "/notesarchive" does not.
        if (location == route || location.startsWith(route + QLatin1Char('/')))
            return true;
    }
    return false;
}

// The result is a position in the list passed in, not an enum value. The first match wins, and a
// location under none of the listed destinations gives nothing.
std::optional<int> indexOfCurrentDestination(const QList<NavDestinationId>& destinations, const QString& location) {
    for (int i = 0; i < destinations.size(); ++i) {
        if (matchesLocation(destinations[i], location))
            return i;
    }
    return std::nullopt;
}

std::optional<NavDestinationId> destinationForRoute(const QString& route) {
    for (const NavDestination& d : table) {
        // Compares with the table's own route only, so "/home" finds nothing here although it
        // matches Today above. The null test also keeps an empty route from equalling an entry
        // without one.
        if (d.route && route == QLatin1String(d.route))
            return d.id;
    }
    return std::nullopt;
}

const QList<NavDestinationId>& visibleViewOrder() {
    // Holds 15 of the 18 destinations: the scratch pad, the AI chat and the settings are left out,
    // and a surface that wants them has to add them itself.
    static const QList<NavDestinationId> order{D::inbox,  D::today,         D::tomorrow, D::next7Days, D::calendar,
                                               D::goals,  D::habits,        D::someday,  D::completed, D::notes,
                                               D::people, D::organizations, D::graph,    D::memories,  D::statistics};
    return order;
}

// The same four open visibleViewOrder, so a change to one needs a look at the other.
bool isTopGroup(NavDestinationId id) {
    return id == D::inbox || id == D::today || id == D::tomorrow || id == D::next7Days;
}

} // namespace navDestinations

const char* sidebarItemName(SidebarItem item) {
    // Follows SidebarItem, whose order differs from NavDestinationId: calendar comes before
    // someday here, and savedFilters has no destination at all. An entry out of place would give
    // an item another one's name.
    static const char* names[sidebarItemCount] = {"tomorrow",      "next7Days", "calendar",   "someday", "completed",
                                                  "savedFilters",  "notes",     "goals",      "habits",  "people",
                                                  "organizations", "graph",     "statistics", "memories"};
    return names[static_cast<int>(item)];
}

const char* sidebarSectionName(SidebarSection section) {
    // Indexed by the enum value in the same way, so the order must follow SidebarSection.
    static const char* names[sidebarSectionCount] = {"views", "organization", "areas"};
    return names[static_cast<int>(section)];
}

} // namespace korvella
