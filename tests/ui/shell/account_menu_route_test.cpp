/*
 * Checks that choosing the profile from the account menu goes back to the profile page already on
 * the stack. The location alone would not prove it: pushing a second profile page gives the same
 * location with the sessions page still beneath, so the stack is checked too.
 */
#include "app/app_router.h"
#include "app/shell/account_menu.h"
#include "features/onboarding/onboarding_controller.h"
#include "support/run_sync.h"
#include "support/shell_fakes.h"

#include <gtest/gtest.h>

namespace korvella {
namespace {

TEST(AccountMenuRoute, ViewProfileFromTheSessionsPageLeavesNoSessionsPageBehind) {
    test::ShellContainer s;
    runSync(s.container->future(onboardingControllerProvider));
    runSync(s.container->read(onboardingControllerProvider.notifier()).complete());
    AppRouter& router = *s.container->read(appRouterProvider);
    router.go(QStringLiteral("/tasks/today"));
    router.push(QStringLiteral("/profile"));
    router.push(QStringLiteral("/profile/sessions"));
    handleAccountMenuChoice(*s.container, &router, QStringLiteral("profile"));
    EXPECT_EQ(router.location(), QStringLiteral("/profile"));
    EXPECT_FALSE(router.stack().contains(QStringLiteral("/profile/sessions")))
        << router.stack().join(", ").toStdString();
}

} // namespace
} // namespace korvella
