/*
 * Checks where a location ends up after the redirect rules, and which route a path matches. For
 * the redirects, a table of cases is turned into RedirectInputs by inputsFor and run through one
 * parameterized test that compares the final location. Route matching is tested apart, straight on
 * routeTable, with no sign-in or onboarding state involved.
 */
#include "app/app_redirect.h"
#include "app/route_table.h"

#include <gtest/gtest.h>

namespace korvella {
namespace {

// The onboarding answer at hand when the redirect is decided: none means no answer yet, otherUser
// means an answer that belongs to someone other than the signed-in u1.
enum class Onboarding { none, otherUser, notCompleted, completed };

struct RedirectCase {
    AuthStatus status;
    Onboarding onboarding;
    const char* location;
    const char* expected;
};

RedirectInputs inputsFor(const RedirectCase& c) {
    RedirectInputs in;
    in.status = c.status;
    // Only an authenticated case has a user id. The row with unknown status and completed
    // onboarding therefore carries an answer for u1 but no user to match it with, and is expected
    // at "/".
    in.userId = c.status == AuthStatus::authenticated ? QStringLiteral("u1") : QString();
    switch (c.onboarding) {
    case Onboarding::none:
        break;
    case Onboarding::otherUser:
        // Completed is true here so that a missing id check would show: "/" would then go to
        // "/tasks/today" instead of staying where it is.
        in.onboarding = OnboardingState{true, QStringLiteral("u2")};
        break;
    case Onboarding::notCompleted:
        in.onboarding = OnboardingState{false, QStringLiteral("u1")};
        break;
    case Onboarding::completed:
        in.onboarding = OnboardingState{true, QStringLiteral("u1")};
        break;
    }
    return in;
}

class Redirects : public ::testing::TestWithParam<RedirectCase> {};

TEST_P(Redirects, EndWhereTheRulesSay) {
    const RedirectCase& c = GetParam();
    // The start location is added to the message because GoogleTest prints a struct without a
    // printer as raw bytes, which would not tell which row failed.
    EXPECT_EQ(resolveRedirects(inputsFor(c), QString::fromLatin1(c.location)), QString::fromLatin1(c.expected))
        << "from " << c.location;
}

constexpr auto unknown = AuthStatus::unknown;
constexpr auto out = AuthStatus::unauthenticated;
constexpr auto in = AuthStatus::authenticated;

// The rows go by state. While the status is unknown, everything ends at "/". Signed out, only
// "/login" and "/register" stay. Signed in without an answer for this user, "/" and "/notes" stay
// but "/login" goes to "/". Not completed leads to "/onboarding". Completed sends entry pages and
// bare section paths such as "/tasks" to "/tasks/today", while "/projects/p1" and even an unknown
// path are left alone. A new rule needs a row for each state it touches.
INSTANTIATE_TEST_SUITE_P(Table, Redirects,
                         ::testing::Values(RedirectCase{unknown, Onboarding::none, "/", "/"},
                                           RedirectCase{unknown, Onboarding::none, "/login", "/"},
                                           RedirectCase{unknown, Onboarding::completed, "/tasks/today", "/"},
                                           RedirectCase{out, Onboarding::none, "/", "/login"},
                                           RedirectCase{out, Onboarding::none, "/onboarding", "/login"},
                                           RedirectCase{out, Onboarding::none, "/tasks/today", "/login"},
                                           RedirectCase{out, Onboarding::none, "/settings", "/login"},
                                           RedirectCase{out, Onboarding::none, "/register", "/register"},
                                           RedirectCase{out, Onboarding::none, "/login", "/login"},
                                           RedirectCase{in, Onboarding::none, "/", "/"},
                                           RedirectCase{in, Onboarding::otherUser, "/", "/"},
                                           RedirectCase{in, Onboarding::otherUser, "/login", "/"},
                                           RedirectCase{in, Onboarding::otherUser, "/notes", "/notes"},
                                           RedirectCase{in, Onboarding::notCompleted, "/notes", "/onboarding"},
                                           RedirectCase{in, Onboarding::notCompleted, "/onboarding", "/onboarding"},
                                           RedirectCase{in, Onboarding::notCompleted, "/", "/onboarding"},
                                           RedirectCase{in, Onboarding::notCompleted, "/register", "/onboarding"},
                                           RedirectCase{in, Onboarding::completed, "/onboarding", "/tasks/today"},
                                           RedirectCase{in, Onboarding::completed, "/", "/tasks/today"},
                                           RedirectCase{in, Onboarding::completed, "/login", "/tasks/today"},
                                           RedirectCase{in, Onboarding::completed, "/home", "/tasks/today"},
                                           RedirectCase{in, Onboarding::completed, "/tasks", "/tasks/today"},
                                           RedirectCase{in, Onboarding::completed, "/chat", "/tasks/today"},
                                           RedirectCase{in, Onboarding::completed, "/projects/p1", "/projects/p1"},
                                           RedirectCase{in, Onboarding::completed, "/no/such/page", "/no/such/page"}));

TEST(RouteTable, FixedTaskViewsWinOverTheTaskIdAndQueriesReachTheScreen) {
    // "today" would also fit as a task id, so the fixed view has to win; "t-42" below shows that
    // other values still reach the detail screen.
    const auto today = routeTable::match(QStringLiteral("/tasks/today"));
    ASSERT_TRUE(today);
    EXPECT_EQ(today->route->screen, QStringLiteral("today"));
    const auto detail = routeTable::match(QStringLiteral("/tasks/t-42"));
    ASSERT_TRUE(detail);
    EXPECT_EQ(detail->route->screen, QStringLiteral("taskDetail"));
    EXPECT_EQ(detail->param(QStringLiteral("id")), QStringLiteral("t-42"));
    EXPECT_EQ(detail->route->transition, PageTransition::sliding);

    // The query must not leak into the id, which stays "n1", and "%20" must arrive decoded as a
    // space.
    const auto note = routeTable::match(QStringLiteral("/notes/n1?mention=p1&mentionName=Ada%20L"));
    ASSERT_TRUE(note);
    EXPECT_EQ(note->param(QStringLiteral("id")), QStringLiteral("n1"));
    EXPECT_EQ(note->queryValue(QStringLiteral("mention")), QStringLiteral("p1"));
    EXPECT_EQ(note->queryValue(QStringLiteral("mentionName")), QStringLiteral("Ada L"));
    const auto bare = routeTable::match(QStringLiteral("/notes/n1"));
    ASSERT_TRUE(bare);
    // An absent query key gives a result that tests false, so a screen can tell it from a value
    // that was passed.
    EXPECT_FALSE(bare->queryValue(QStringLiteral("mention")));
    EXPECT_FALSE(bare->queryValue(QStringLiteral("mentionName")));

    EXPECT_EQ(routeTable::match(QStringLiteral("/dates/2026-03-08"))->param(QStringLiteral("date")),
              QStringLiteral("2026-03-08"));
    EXPECT_EQ(routeTable::match(QStringLiteral("/projects/p1"))->route->transition, PageTransition::sliding);
    EXPECT_EQ(routeTable::match(QStringLiteral("/notes"))->route->transition, PageTransition::plain);
    // The redirect table leaves this same path unchanged; that no page exists for it is found out
    // only here.
    EXPECT_FALSE(routeTable::match(QStringLiteral("/no/such/page")));
    // A trailing slash with nothing after it is neither an empty task id nor another spelling of
    // "/tasks".
    EXPECT_FALSE(routeTable::match(QStringLiteral("/tasks/")));
}

} // namespace
} // namespace korvella
