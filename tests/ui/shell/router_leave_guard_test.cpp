/*
 * Drives the router's leave guards with saves whose timing and answer the test controls. Leaving a
 * guarded location calls the guard, which starts gatedSave; the router then reports isLeaving and
 * keeps its stack until that coroutine answers, moves on true, and stays on false or on an
 * exception. The tests and the coroutines share a SaveGate: its flags are set before navigating,
 * and released.wake() lets a held save finish. A registration has to be kept in a variable, since
 * its destruction removes the guard.
 */
#include "app/app_router.h"
#include "core/async/wait_list.h"
#include "data/session/session_providers.h"
#include "features/onboarding/onboarding_controller.h"
#include "support/run_sync.h"
#include "support/shell_fakes.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <stdexcept>

namespace korvella {
namespace {

// A screen's save as the router sees it: counts its calls, and when held answers only once released.
struct SaveGate {
    int calls = 0;
    bool hold = false;
    bool answer = true;
    bool fails = false;
    std::optional<Leaving> way;
    WaitList released;
};

// The gate is taken by value: parameters are copied into the coroutine frame, so the gate stays
// alive while the save is suspended, even when the guard is gone by then. The answer and fails
// flags are read after the wait, as they stand at the release.
QCoro::Task<bool> gatedSave(std::shared_ptr<SaveGate> gate, Leaving way) {
    ++gate->calls;
    gate->way = way;
    if (gate->hold)
        co_await gate->released.wait();
    if (gate->fails)
        throw std::runtime_error("save failed");
    co_return gate->answer;
}

// The lambda is no coroutine itself; it passes its pointer on as an argument. A coroutine lambda
// would read its captures through the closure, which may be destroyed during the wait.
LeaveGuard guardOf(const std::shared_ptr<SaveGate>& gate) {
    return [gate](Leaving way) { return gatedSave(gate, way); };
}

// A signed-in user past the welcome page, on a task page pushed over a list.
class RouterLeaveGuard : public ::testing::Test {
protected:
    // Onboarding is completed before any navigation, because a redirect would otherwise send the
    // task locations to the welcome page. The tests then start from the stack /tasks/today,
    // /tasks/a1.
    RouterLeaveGuard() {
        runSync(s.container->future(onboardingControllerProvider));
        runSync(s.container->read(onboardingControllerProvider.notifier()).complete());
        router().go(QStringLiteral("/tasks/today"));
        router().push(QStringLiteral("/tasks/a1"));
    }
    AppRouter& router() { return *s.container->read(appRouterProvider); }
    LeaveGuards::Registration guardHere() { return router().installLeaveGuard(router().location(), guardOf(gate)); }
    test::ShellContainer s;
    std::shared_ptr<SaveGate> gate = std::make_shared<SaveGate>();
};

struct WayOut {
    const char* name;
    void (*leave)(RouteNavigator&);
    QStringList stack;
    Leaving way;
};

class RouterLeaveGuardWays : public RouterLeaveGuard, public ::testing::WithParamInterface<WayOut> {};

TEST_P(RouterLeaveGuardWays, EveryWayOutAwaitsTheSaveAndAFailedSaveStays) {
    const WayOut& way = GetParam();
    const QStringList before = router().stack();
    LeaveGuards::Registration registration = guardHere();
    QSignalSpy changes(&router(), &AppRouter::locationChanged);

    // Saved: the navigation goes on only once the save answers.
    gate->hold = true;
    way.leave(router());
    EXPECT_EQ(gate->calls, 1);
    EXPECT_EQ(gate->way, way.way);
    EXPECT_TRUE(router().isLeaving());
    EXPECT_EQ(router().stack(), before) << "nothing moves while the save runs";
    EXPECT_EQ(changes.count(), 0);
    // The save resumes and the navigation completes within this call, so the checks below need no
    // event loop.
    gate->released.wake();
    EXPECT_FALSE(router().isLeaving());
    EXPECT_EQ(router().stack(), way.stack);
    EXPECT_EQ(changes.count(), 1);

    // Refused, or failed: the screen and its location stay, and the next try asks again.
    for (const bool fails : {false, true}) {
        // These two moves go through although the gate still holds: the first registration is tied
        // to /tasks/a1, and the router is no longer there.
        router().go(QStringLiteral("/tasks/today"));
        router().push(QStringLiteral("/tasks/a1"));
        // The first registration still guards /tasks/a1 with the same gate, so the single call
        // counted below also shows that the newest guard alone is asked.
        LeaveGuards::Registration again = guardHere();
        gate->calls = 0;
        // With fails false the save answers false, a refusal. With fails true the answer would be
        // yes, so the exception alone keeps the screen.
        gate->answer = fails;
        gate->fails = fails;
        changes.clear();
        way.leave(router());
        gate->released.wake();
        EXPECT_EQ(gate->calls, 1);
        EXPECT_EQ(router().stack(), before) << (fails ? "a throwing save" : "a refusing save");
        EXPECT_EQ(changes.count(), 0);
        EXPECT_FALSE(router().isLeaving());
        // The second try uses the same registration: a failed save must not use up the guard, so
        // calls goes from 1 to 2.
        gate->fails = false;
        gate->answer = true;
        way.leave(router());
        gate->released.wake();
        EXPECT_EQ(gate->calls, 2);
        EXPECT_EQ(router().stack(), way.stack);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Ways, RouterLeaveGuardWays,
    ::testing::Values(WayOut{"go",
                             [](RouteNavigator& n) { n.go(QStringLiteral("/tasks/inbox")); },
                             {"/tasks/inbox"},
                             Leaving::elsewhere},
                      WayOut{"push",
                             [](RouteNavigator& n) { n.push(QStringLiteral("/tasks/b2")); },
                             {"/tasks/today", "/tasks/a1", "/tasks/b2"},
                             Leaving::elsewhere},
                      WayOut{"replace",
                             [](RouteNavigator& n) { n.replace(QStringLiteral("/tasks/b2")); },
                             {"/tasks/today", "/tasks/b2"},
                             Leaving::elsewhere},
                      WayOut{"pop", [](RouteNavigator& n) { n.pop(); }, {"/tasks/today"}, Leaving::back}),
    [](const ::testing::TestParamInfo<WayOut>& info) { return std::string(info.param.name); });

TEST_F(RouterLeaveGuard, ASaveWithNothingToWaitForLeavesAtOnce) {
    // The gate does not hold, so the coroutine runs to its end without suspending and pop()
    // returns with the move done.
    LeaveGuards::Registration registration = guardHere();
    router().pop();
    EXPECT_EQ(gate->calls, 1);
    EXPECT_EQ(router().stack(), QStringList{"/tasks/today"});
}

TEST_F(RouterLeaveGuard, OnlyTheLeftLocationsNewestGuardIsAskedAndAGoneScreensNever) {
    auto under = std::make_shared<SaveGate>();
    // Two guards end up on the top page and one on the page below. The newer one on top is removed
    // with its block, so the router has to fall back to the older.
    LeaveGuards::Registration lower = router().installLeaveGuard(QStringLiteral("/tasks/today"), guardOf(under));
    auto older = std::make_shared<SaveGate>();
    LeaveGuards::Registration first = router().installLeaveGuard(router().location(), guardOf(older));
    { LeaveGuards::Registration gone = guardHere(); }
    router().push(QStringLiteral("/tasks/b2"));
    EXPECT_EQ(gate->calls, 0) << "the screen that installed it is gone";
    EXPECT_EQ(older->calls, 1);
    EXPECT_EQ(under->calls, 0) << "the page underneath is not left";
    EXPECT_EQ(router().location(), QStringLiteral("/tasks/b2"));

    // A registration moved into a new owner still removes the guard, once.
    LeaveGuards::Registration here = guardHere();
    LeaveGuards::Registration moved = std::move(here);
    moved.reset();
    router().pop();
    EXPECT_EQ(gate->calls, 0);
    EXPECT_EQ(router().location(), QStringLiteral("/tasks/a1"));
}

// Decided: one save for a burst of requests, and the last one asked is where it ends.
TEST_F(RouterLeaveGuard, QuickNavigationsShareOneSaveAndEndAtTheLastAsked) {
    LeaveGuards::Registration registration = guardHere();
    QSignalSpy changes(&router(), &AppRouter::locationChanged);
    gate->hold = true;
    // This call starts the save; the two that follow while it is pending just change the target,
    // from inbox to b2 to upcoming.
    router().go(QStringLiteral("/tasks/inbox"));
    router().push(QStringLiteral("/tasks/b2"));
    router().go(QStringLiteral("/tasks/upcoming"));
    EXPECT_EQ(gate->calls, 1);
    EXPECT_EQ(router().location(), QStringLiteral("/tasks/a1"));
    gate->released.wake();
    EXPECT_EQ(gate->calls, 1) << "no second save";
    EXPECT_EQ(router().stack(), QStringList{"/tasks/upcoming"});
    EXPECT_EQ(changes.count(), 1) << "never at two places";

    // A refusal drops the whole burst.
    router().push(QStringLiteral("/tasks/a1"));
    LeaveGuards::Registration again = guardHere();
    // The gate still holds, so both navigations below join one save, and calls goes from 1 to 2,
    // not to 3.
    gate->answer = false;
    router().pop();
    router().go(QStringLiteral("/tasks/inbox"));
    gate->released.wake();
    EXPECT_EQ(gate->calls, 2);
    EXPECT_EQ(router().location(), QStringLiteral("/tasks/a1"));
}

TEST_F(RouterLeaveGuard, ARedirectDoesNotWaitAndDropsTheWaitingNavigation) {
    LeaveGuards::Registration registration = guardHere();
    gate->hold = true;
    router().go(QStringLiteral("/tasks/inbox"));
    ASSERT_TRUE(router().isLeaving());

    // The redirect asks no guard: calls stays at 1, from the go above, and the held save is not
    // awaited.
    s.container->read(authStateProvider.notifier()).setState(AuthState::signedOut());
    s.container->flush();
    const QString signIn = router().location();
    EXPECT_NE(signIn, QStringLiteral("/tasks/a1")) << "sign-out moved on at once";
    EXPECT_FALSE(router().isLeaving());
    EXPECT_EQ(gate->calls, 1);

    QSignalSpy changes(&router(), &AppRouter::locationChanged);
    gate->released.wake();
    EXPECT_EQ(router().location(), signIn);
    EXPECT_EQ(changes.count(), 0) << "the save finishing later goes nowhere";
}

TEST_F(RouterLeaveGuard, ARouterGoneBeforeTheSaveAnswersIsNotTouched) {
    // A router of the test's own, not the container's, so it can be destroyed while the save is
    // held.
    auto router = std::make_unique<AppRouter>(*s.container);
    router->go(QStringLiteral("/tasks/a1"));
    LeaveGuards::Registration registration = router->installLeaveGuard(router->location(), guardOf(gate));
    gate->hold = true;
    router->go(QStringLiteral("/tasks/inbox"));
    router.reset();
    // The resumed save finds its router gone, and so does the registration when it is destroyed at
    // the end of the test.
    gate->released.wake();
    EXPECT_EQ(gate->calls, 1);
}

} // namespace
} // namespace korvella
