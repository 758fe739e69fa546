/*
 * Checks the router's stack of locations and the way RouterView puts the matching page into a
 * window. The stack tests work on AppRouter through its navigation calls and its locationChanged
 * signal. The placement tests register small widgets under a role in the screen registry, so the
 * view builds those instead of real screens, and then look at the events they received or at what
 * is left in the window. A builder has to be registered before its location is shown, and
 * onboarding completed before a task location can be reached.
 */
#include "app/app_composition.h"
#include "app/app_router.h"
#include "app/router_view.h"
#include "app/screen_registry.h"
#include "app/shell/page_transition.h"
#include "features/onboarding/onboarding_controller.h"
#include "features/tasks/list_screen_frame.h"
#include "shared/components/animation/frame_scheduler.h"
#include "shared/components/frames/page_header.h"
#include "shared/components/theme/theme.h"
#include "shared/utils/motion_settings.h"
#include "support/run_sync.h"
#include "support/shell_fakes.h"

#include <QApplication>
#include <QPointer>
#include <QResizeEvent>
#include <QSignalSpy>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace korvella {
namespace {

// A signed-in user past the welcome page, so task locations stay where they are sent.
class RouterStack : public ::testing::Test {
protected:
    // The order matters: a user who has not completed onboarding is redirected to /onboarding, so
    // the go comes last.
    RouterStack() {
        runSync(s.container->future(onboardingControllerProvider));
        runSync(s.container->read(onboardingControllerProvider.notifier()).complete());
        router().go(QStringLiteral("/tasks/today"));
    }
    AppRouter& router() { return *s.container->read(appRouterProvider); }
    test::ShellContainer s;
};

TEST_F(RouterStack, PushStacksReplaceSwapsOnlyTheTopAndPopReturns) {
    RouteNavigator& nav = router();
    ASSERT_EQ(nav.location(), QStringLiteral("/tasks/today"));
    // Created after the fixture's own go, so it counts just the moves below: one for the push, one
    // for the replace.
    QSignalSpy changes(&router(), &AppRouter::locationChanged);

    nav.push(QStringLiteral("/tasks/a1"));
    EXPECT_EQ(router().stack(), (QStringList{"/tasks/today", "/tasks/a1"}));
    nav.replace(QStringLiteral("/tasks/b2"));
    EXPECT_EQ(router().stack(), (QStringList{"/tasks/today", "/tasks/b2"})) << "the page under it stays";
    EXPECT_EQ(nav.location(), QStringLiteral("/tasks/b2"));
    ASSERT_EQ(changes.count(), 2);
    EXPECT_EQ(changes.at(1).at(0).toString(), QStringLiteral("/tasks/b2"));
    EXPECT_TRUE(changes.at(1).at(1).toBool()) << "the replacement enters as a pushed page";

    ASSERT_TRUE(nav.canPop());
    nav.pop();
    EXPECT_EQ(router().stack(), QStringList{"/tasks/today"}) << "back past the replaced page, not to it";

    // With nothing underneath, a replacement is a plain go.
    nav.replace(QStringLiteral("/tasks/inbox"));
    EXPECT_EQ(router().stack(), QStringList{"/tasks/inbox"});
    EXPECT_FALSE(nav.canPop());
}

TEST_F(RouterStack, AReplacementGoesWhereTheRedirectsSendIt) {
    router().push(QStringLiteral("/tasks/a1"));
    // Signed in, the sign-in page sends the user to Today, so the top becomes Today and stays in this shell.
    router().replace(QStringLiteral("/login"));
    // The pushed /tasks/a1 has become /tasks/today, the same as the entry below it. Equal
    // neighbours are kept, not merged, so the depth stays 2.
    EXPECT_EQ(router().stack(), (QStringList{"/tasks/today", "/tasks/today"}));
    router().replace(QStringLiteral("/tasks"));
    EXPECT_EQ(router().location(), QStringLiteral("/tasks/today"));
    EXPECT_EQ(router().stack().size(), 2);
}

TEST_F(RouterStack, TheTaskListRolesShowTheirListScreens) {
    composeApp(*s.container);
    const ScreenRegistry& registry = *s.container->read(screenRegistryProvider);
    const struct {
        const char* location;
        const char* role;
        const char* listKey;
    } cases[] = {
        {"/tasks/today", "today", "today"},          {"/tasks/inbox", "inbox", "inbox"},
        {"/tasks/tomorrow", "tomorrow", "tomorrow"}, {"/tasks/next7days", "next7Days", "next7days"},
        {"/tasks/someday", "someday", "someday"},    {"/tasks/completed", "completed", "completed"},
    };
    for (const auto& c : cases) {
        EXPECT_TRUE(registry.has(QString::fromLatin1(c.role))) << c.role;
        const auto match = routeTable::match(QString::fromLatin1(c.location));
        ASSERT_TRUE(match) << c.location;
        // The built page has no parent yet, so the test owns it and deletes it at the end of each
        // turn.
        std::unique_ptr<QWidget> page(registry.build(*match, *s.container, router()));
        auto* screen = qobject_cast<ListScreenFrame*>(page.get());
        ASSERT_TRUE(screen) << c.location;
        EXPECT_EQ(screen->listKey(), QString::fromLatin1(c.listKey));
        EXPECT_EQ(page->property("location").toString(), QString::fromLatin1(c.location));
    }
}

// Counts what happens to a page on its way into the frame.
class PlacementProbePage : public QWidget {
public:
    int parentChanges = 0;
    QList<QSize> sizes;

protected:
    bool event(QEvent* event) override {
        // Qt sends ParentChange after a widget was given another parent, so a detour through a
        // temporary parent would show as a second count.
        if (event->type() == QEvent::ParentChange)
            ++parentChanges;
        return QWidget::event(event);
    }
    // Sizes are kept in order, so the first entry still shows the first layout after a later
    // resize has corrected it.
    void resizeEvent(QResizeEvent* event) override { sizes.append(event->size()); }
};

TEST(RouterPlacement, TheFirstPageOfTheFrameGoesStraightIntoItsPlaceAtItsSize) {
    test::ShellContainer s;
    runSync(s.container->future(onboardingControllerProvider));
    // Null until the builder has run, which lets the test tell a page not yet built from one in
    // place.
    QPointer<PlacementProbePage> page;
    s.container->read(screenRegistryProvider)
        ->add(QStringLiteral("today"), [&page](const RouteMatch&, ProviderContainer&, AppRouter&) -> QWidget* {
            page = new PlacementProbePage();
            return page;
        });
    // The welcome page first (a page of the other shell), as a start shows a page before the session's.
    AppRouter& router = *s.container->read(appRouterProvider);
    // Onboarding is loaded but not completed, so this request ends at /onboarding. The same
    // request further down arrives, because complete() comes before it.
    router.go(QStringLiteral("/tasks/today"));
    ASSERT_EQ(router.location(), QStringLiteral("/onboarding"));
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* view = new RouterView(*s.container, router, &window);
    layout->addWidget(view);
    window.resize(1200, 800);
    window.show();
    QApplication::processEvents();
    ASSERT_FALSE(page);

    runSync(s.container->read(onboardingControllerProvider.notifier()).complete());
    router.go(QStringLiteral("/tasks/today"));
    QApplication::processEvents();
    ASSERT_TRUE(page);
    EXPECT_EQ(page->parentChanges, 1) << "put in its place once";
    ASSERT_FALSE(page->sizes.isEmpty());
    // A page shown at some default size and stretched afterwards would have that default as its
    // first entry.
    EXPECT_EQ(page->sizes.first(), page->size()) << "laid out at its own size from the start";
}

// A page is built before it has a place; in a dark window it is told so, or its text keeps the light colours.
TEST(RouterPlacement, APagePlacedInADarkWindowIsToldOfItsTheme) {
    test::ShellContainer s;
    runSync(s.container->future(onboardingControllerProvider));
    runSync(s.container->read(onboardingControllerProvider.notifier()).complete());
    struct ThemeProbe : QWidget {
        int changes = 0;
        QColor seen;
        using QWidget::QWidget;
        bool event(QEvent* event) override {
            if (event->type() == ThemeChangeEvent::type()) {
                ++changes;
                // Read inside the event, as a widget updating its colours would do. An event sent
                // before the page has its place could not find the window's dark theme from here.
                seen = Theme::of(this).textColor;
            }
            return QWidget::event(event);
        }
    };
    QPointer<ThemeProbe> probe;
    s.container->read(screenRegistryProvider)
        ->add(QStringLiteral("today"), [&probe](const RouteMatch&, ProviderContainer&, AppRouter&) -> QWidget* {
            auto* page = new QWidget();
            // The probe is a child of the page, so the news has to reach the widgets inside a
            // page, not just the page itself.
            probe = new ThemeProbe(page);
            return page;
        });
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    // Installed before the view and the page exist, so the event the probe receives cannot come
    // from this change of theme; it has to come from the placement.
    Theme::install(&window, Theme::dark());
    AppRouter& router = *s.container->read(appRouterProvider);
    layout->addWidget(new RouterView(*s.container, router, &window));
    window.resize(900, 600);
    window.show();
    router.go(QStringLiteral("/tasks/today"));
    QApplication::processEvents();
    ASSERT_TRUE(probe);
    EXPECT_GE(probe->changes, 1);
    EXPECT_EQ(probe->seen, Theme::dark().textColor);
}

// A sliding page that is left slides out over the page that comes (250 ms, down as it fades), then is gone; a
// plain page leaves at once, and so does everything while animations are off.
TEST(RouterPlacement, ALeavingSlidingPageSlidesOutOverTheNextOne) {
    // From here frame time moves by advance(), so the slide can be stopped halfway.
    FrameScheduler::instance().setManualTime(true);
    test::ShellContainer s;
    runSync(s.container->future(onboardingControllerProvider));
    runSync(s.container->read(onboardingControllerProvider.notifier()).complete());
    for (const char* role : {"today", "taskDetail", "inbox"}) {
        s.container->read(screenRegistryProvider)
            ->add(QString::fromLatin1(role), [](const RouteMatch&, ProviderContainer&, AppRouter&) -> QWidget* {
                auto* page = new QWidget();
                page->setAutoFillBackground(true);
                return page;
            });
    }
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    AppRouter& router = *s.container->read(appRouterProvider);
    router.go(QStringLiteral("/tasks/today"));
    auto* view = new RouterView(*s.container, router, &window);
    layout->addWidget(view);
    window.resize(1000, 700);
    window.show();
    QApplication::processEvents();
    const auto shots = [&] { return window.findChildren<SlideOutShot*>().size(); };

    router.push(QStringLiteral("/tasks/a1"));
    // Gives the entrance of the pushed page time to end before that page is left.
    FrameScheduler::instance().advance(std::chrono::milliseconds(400));
    QApplication::processEvents();
    EXPECT_EQ(shots(), 0) << "a plain page leaves at once";

    router.pop();
    QApplication::processEvents();
    ASSERT_EQ(shots(), 1);
    SlideOutShot* shot = window.findChildren<SlideOutShot*>().first();
    // Progress runs from 1 down to 0. No frame time has passed since the pop, so it is still full.
    EXPECT_DOUBLE_EQ(shot->progress(), 1.0);
    EXPECT_TRUE(shot->testAttribute(Qt::WA_TransparentForMouseEvents)) << "the page below takes the clicks";
    // Half of the 250 ms. The checks ask for a value strictly between the ends, which leaves the
    // easing curve open.
    FrameScheduler::instance().advance(std::chrono::milliseconds(125));
    EXPECT_GT(shot->progress(), 0.0);
    EXPECT_LT(shot->progress(), 1.0);
    // 125 + 150 = 275 ms, past the end of the slide.
    FrameScheduler::instance().advance(std::chrono::milliseconds(150));
    QApplication::processEvents();
    // processEvents() does not carry out deferred deletions by itself, so they are sent by hand;
    // otherwise a shot released with deleteLater() would still be found.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(shots(), 0) << "gone after 250 ms";

    // Frame time is still manual and is not advanced again, so a shot made for the page being left
    // would still be there to count.
    MotionSettings::instance().setDisableAnimations(true);
    router.push(QStringLiteral("/tasks/a1"));
    QApplication::processEvents();
    EXPECT_FALSE(view->page()->graphicsEffect()) << "no entrance either";
    router.go(QStringLiteral("/tasks/inbox"));
    QApplication::processEvents();
    EXPECT_EQ(shots(), 0);
    // Both settings belong to objects shared by the whole process, so later tests would inherit
    // them.
    MotionSettings::instance().setDisableAnimations(false);
    FrameScheduler::instance().setManualTime(false);
}

} // namespace
} // namespace korvella
