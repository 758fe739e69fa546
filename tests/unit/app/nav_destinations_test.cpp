/*
 * Pins how locations are tied to navigation destinations. The search for the current destination
 * also accepts paths below a destination's route, whereas destinationForRoute takes a route only
 * when it matches exactly. The parameterised cases cover the first; a plain test covers the
 * second, together with the order of the views.
 */
#include "app/shell/nav_destinations.h"

#include <gtest/gtest.h>

namespace korvella {
namespace {

// An empty current means that no destination may be marked for the location.
struct LocationCase {
    const char* location;
    std::optional<NavDestinationId> current;
};

class CurrentDestination : public ::testing::TestWithParam<LocationCase> {};

TEST_P(CurrentDestination, FollowsTheMatchRoutes) {
    const LocationCase& c = GetParam();
    // The index found counts within the list that is passed in, so the same list must turn it back
    // into a destination.
    const QList<NavDestinationId> all(navDestinations::all().begin(), navDestinations::all().end());
    const auto index = navDestinations::indexOfCurrentDestination(all, QString::fromLatin1(c.location));
    if (!c.current) {
        EXPECT_FALSE(index) << c.location;
        return;
    }
    ASSERT_TRUE(index) << c.location;
    EXPECT_EQ(all[*index], *c.current) << c.location;
}

// "/home" counts as today although it isn't under "/tasks/today", and "/tasks/todays" shows that a
// match ends at a path segment, not at a shared prefix.
INSTANTIATE_TEST_SUITE_P(
    Table, CurrentDestination,
    ::testing::Values(LocationCase{"/home", NavDestinationId::today},
                      LocationCase{"/tasks/today", NavDestinationId::today},
                      LocationCase{"/tasks/todays", std::nullopt}, LocationCase{"/people/p1", NavDestinationId::people},
                      LocationCase{"/organizations", NavDestinationId::organizations},
                      LocationCase{"/settings/help/x", NavDestinationId::settings},
                      LocationCase{"/projects/p1", std::nullopt}, LocationCase{"/areas/a1", std::nullopt},
                      LocationCase{"/filters/f1", std::nullopt}, LocationCase{"/profile", std::nullopt}));

TEST(NavDestinations, RouteLookupIsExactAndTheListingPutsInboxFirst) {
    EXPECT_EQ(navDestinations::destinationForRoute(QStringLiteral("/tasks/today")), NavDestinationId::today);
    EXPECT_FALSE(navDestinations::destinationForRoute(QStringLiteral("/home")));
    EXPECT_FALSE(navDestinations::destinationForRoute(QStringLiteral("/filters/f1")));
    EXPECT_FALSE(navDestinations::destinationForRoute(QStringLiteral("/areas/a1")));
    const auto& order = navDestinations::visibleViewOrder();
    ASSERT_EQ(order.size(), 15);
    EXPECT_EQ(order[0], NavDestinationId::inbox);
    EXPECT_EQ(order[1], NavDestinationId::today);
    EXPECT_FALSE(order.contains(NavDestinationId::settings));
    // With no match routes, scratchPad is not made current by a location.
    EXPECT_TRUE(navDestinations::matchRoutes(NavDestinationId::scratchPad).isEmpty());
}

} // namespace
} // namespace korvella
