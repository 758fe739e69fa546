/*
 * Builds the desktop sidebar on a container with overridden providers, then checks what it shows
 * for a given configuration, set of counts or state of the areas, and what its rows, sections and
 * pull gesture do. The Sidebar fixture's make() is the usual way in: it adds its own overrides to
 * the test's, creates the container and puts the sidebar on it. Tests that load or resolve
 * something flush the container before they look at the widgets. The SidebarLoad test does without
 * the fixture, because it needs the configuration to be really loaded from what the fake
 * repository has stored.
 */
#include "app/shell/desktop_sidebar.h"
#include "app/shell/nav_actions.h"
#include "app/shell/sidebar_areas_section.h"
#include "app/shell/sidebar_config.h"
#include "app/shell/sidebar_feature_sections.h"
#include "app/shell/sidebar_refresh.h"
#include "app/shell/sync_now_button.h"
#include "core/network/api_error.h"
#include "data/sync/sync_providers.h"
#include "features/projects/project_providers.h"
#include "shared/components/list/pull_to_refresh.h"
#include "shared/components/page_states/error_state_view.h"
#include "shared/components/sidebar/route_navigator.h"
#include "shared/components/sidebar/sidebar_destination_row.h"
#include "support/pending_result.h"
#include "support/project_overrides.h"
#include "support/run_sync.h"
#include "support/shell_fakes.h"

#include <QApplication>
#include <QMouseEvent>
#include <QScrollArea>
#include <QTest>

#include <gtest/gtest.h>

namespace korvella {
namespace {

using test::RecordingNavigator;

// A configuration fixed by the test instead of loaded.
class FixedSidebarConfig final : public SidebarConfigNotifier {
public:
    explicit FixedSidebarConfig(SidebarConfig config)
        : m_config(config) {}
    // Replaces the notifier's own build, so the sidebar starts from the given value straight away.
    SidebarConfig build(Ref&) override { return m_config; }

private:
    SidebarConfig m_config;
};

AreaWithProjects desktopSidebarArea(const char* id, const char* name) {
    return AreaWithProjects::fromJson(Json{{"id", id}, {"name", name}, {"projects", Json::array()}});
}

class Sidebar : public ::testing::Test {
protected:
    RecordingNavigator navigator;
    std::unique_ptr<test::ShellContainer> s;
    std::unique_ptr<DesktopSidebar> sidebar;
    // Fill this before make(), which passes it to the provider.
    NavCounts counts;

    // Builds the container first and the sidebar on it, placed at /tasks/today, so Today is the
    // current destination. A test's own overrides come in through extra, and the fixed ones are
    // added behind them.
    void make(SidebarConfig config, std::vector<ProviderOverride> extra = {}) {
        // The lambda keeps its own copy of the configuration, since the container may call it
        // after make() has returned.
        extra.push_back(
            sidebarConfigProvider.overrideWith([config] { return std::make_shared<FixedSidebarConfig>(config); }));
        extra.push_back(syncNowServiceProvider.overrideWithValue(nullptr));
        extra.push_back(navCountsProvider.overrideWithValue(counts));
        s = std::make_unique<test::ShellContainer>(QStringLiteral("u1"), std::move(extra));
        sidebar = std::make_unique<DesktopSidebar>(*s->container, &navigator, [] {});
        sidebar->resize(DesktopSidebar::fixedWidth, 900);
        sidebar->setLocation(QStringLiteral("/tasks/today"));
        sidebar->show();
        QApplication::processEvents();
        s->container->flush();
    }
    // The sidebar goes first because it refers to the container, and events already posted run
    // while that still exists.
    void TearDown() override {
        sidebar.reset();
        QApplication::processEvents();
    }
    // The two flag lists have opposite senses: items hold true for shown, so hiding writes false,
    // while sections hold true for collapsed. What is not named keeps its default.
    static SidebarConfig with(std::initializer_list<SidebarItem> hidden,
                              std::initializer_list<SidebarSection> collapsed = {}) {
        SidebarConfig config = SidebarConfig::defaults();
        for (SidebarItem item : hidden)
            config.items[static_cast<int>(item)] = false;
        for (SidebarSection section : collapsed)
            config.sections[static_cast<int>(section)] = true;
        return config;
    }
};

TEST_F(Sidebar, RowsAndBlocksFollowTheConfiguration) {
    // With the default configuration only Someday and Completed of these appear in rowLabels(), so
    // hiding all eleven leaves the other four rows.
    const std::initializer_list<SidebarItem> allViews = {
        SidebarItem::calendar,  SidebarItem::goals,    SidebarItem::habits,    SidebarItem::someday,
        SidebarItem::completed, SidebarItem::notes,    SidebarItem::people,    SidebarItem::organizations,
        SidebarItem::graph,     SidebarItem::memories, SidebarItem::statistics};
    const struct {
        const char* name;
        SidebarConfig config;
        QStringList rows;
        bool filters;
    } cases[] = {
        {"defaults",
         SidebarConfig::defaults(),
         {"Inbox", "Today", "Tomorrow", "Next 7 Days", "Someday", "Completed"},
         true},
        {"tomorrow hidden",
         with({SidebarItem::tomorrow}),
         {"Inbox", "Today", "Next 7 Days", "Someday", "Completed"},
         true},
        {"every view hidden", with(allViews), {"Inbox", "Today", "Tomorrow", "Next 7 Days"}, true},
        {"saved filters hidden",
         with({SidebarItem::savedFilters}),
         {"Inbox", "Today", "Tomorrow", "Next 7 Days", "Someday", "Completed"},
         false},
    };
    for (const auto& c : cases) {
        int filtersMade = 0;
        SidebarFeatureHooks hooks;
        hooks.filters = [&filtersMade](ProviderContainer&, RouteNavigator*) {
            // Counts the calls, to show that a hidden filters section is not built at all and a
            // shown one is built once. The favourites section differs: it exists but stays
            // invisible while empty.
            ++filtersMade;
            return new SidebarFiltersSection();
        };
        make(c.config, {sidebarFeatureHooksProvider.overrideWithValue(hooks)});
        EXPECT_EQ(sidebar->rowLabels(), c.rows) << c.name;
        EXPECT_EQ(sidebar->filtersSection() != nullptr, c.filters) << c.name;
        EXPECT_EQ(filtersMade, c.filters ? 1 : 0) << c.name;
        ASSERT_TRUE(sidebar->section(SidebarSection::views)) << "the Views header stays: " << c.name;
        EXPECT_EQ(sidebar->section(SidebarSection::views)->isVisible(), true);
        EXPECT_TRUE(sidebar->favoritesSection());
        EXPECT_FALSE(sidebar->favoritesSection()->isVisible()) << "nothing to show without favourites";
        EXPECT_EQ(sidebar->favoritesSection()->location(), QStringLiteral("/tasks/today"));
    }
}

TEST_F(Sidebar, DestinationRowsCarryTheirCountsAndTheCurrentOne) {
    counts.byKind[static_cast<int>(NavCountKind::inbox)] = 5;
    counts.byKind[static_cast<int>(NavCountKind::today)] = 1234;
    make(SidebarConfig::defaults());
    auto* inbox = sidebar->findChild<SidebarDestinationRow*>(QStringLiteral("row_inbox"));
    auto* today = sidebar->findChild<SidebarDestinationRow*>(QStringLiteral("row_today"));
    auto* tomorrow = sidebar->findChild<SidebarDestinationRow*>(QStringLiteral("row_tomorrow"));
    ASSERT_TRUE(inbox && today && tomorrow);
    EXPECT_EQ(inbox->destination().count, 5);
    EXPECT_EQ(today->destination().count, 1234) << "shown in full";
    // Tomorrow was given no count, so its optional is empty and not a number.
    EXPECT_FALSE(tomorrow->destination().count);
    EXPECT_TRUE(today->destination().selected);
    EXPECT_FALSE(inbox->destination().selected);
    QTest::mouseClick(inbox, Qt::LeftButton, {}, inbox->boxRect().center().toPoint());
    EXPECT_EQ(navigator.went, QStringList{"/tasks/inbox"});
}

TEST_F(Sidebar, SectionsStartAsTheirCollapsedFlagsSayAndKeepTheirStateAcrossACollapse) {
    make(with({}, {SidebarSection::areas}));
    EXPECT_TRUE(sidebar->section(SidebarSection::views)->expanded());
    EXPECT_FALSE(sidebar->section(SidebarSection::areas)->expanded());

    // Views was open and is now closed by hand, while Areas was closed by its flag, so both kinds
    // of state go through the hide and show.
    sidebar->section(SidebarSection::views)->toggle();
    sidebar->hide(); // the frame clips it to width 0 and back; the sidebar itself stays alive
    sidebar->show();
    EXPECT_FALSE(sidebar->section(SidebarSection::views)->expanded());
    EXPECT_FALSE(sidebar->section(SidebarSection::areas)->expanded());
}

TEST(SidebarLoad, SectionsFollowTheFirstLoadOnlyUnlessTheUserToggledThem) {
    // Both runs load section_areas = true, which means collapsed. Untouched, the section follows
    // the load and closes. Touched, it stays open, although the two toggles brought it back to
    // where it began: the fact that the user toggled it counts, not the resulting state. Hence
    // expanded() equals touchedFirst afterwards.
    for (const bool touchedFirst : {false, true}) {
        test::ShellContainer s(QStringLiteral("u1"), {syncNowServiceProvider.overrideWithValue(nullptr)});
        s.repository->stored = Json{{"sidebar_config", Json{{"section_areas", true}}}};
        RecordingNavigator navigator;
        // Declared after the container and the navigator it refers to, so it is destroyed before
        // them.
        DesktopSidebar sidebar(*s.container, &navigator, [] {});
        CollapsibleSidebarSection* areas = sidebar.section(SidebarSection::areas);
        EXPECT_TRUE(areas->expanded()) << "the defaults, before the load";
        if (touchedFirst)
            areas->toggle(); // collapsed by hand before the load settles
        if (touchedFirst)
            areas->toggle(); // and opened again
        QApplication::processEvents();
        s.container->flush();
        ASSERT_TRUE(s.container->read(sidebarConfigProvider.notifier()).hasLoaded());
        EXPECT_EQ(areas->expanded(), touchedFirst) << "touched first: " << touchedFirst;

        // A later change, as from another device, leaves the section as it is on the screen.
        s.repository->stored = Json{{"sidebar_config", Json{{"section_areas", false}, {"section_views", true}}}};
        // This second load would open Areas in the run where it is closed, and would close Views
        // in both. Neither may follow, since only the first load sets the sections.
        runSync(s.container->read(sidebarConfigProvider.notifier()).load());
        s.container->flush();
        EXPECT_EQ(areas->expanded(), touchedFirst);
        EXPECT_TRUE(sidebar.section(SidebarSection::views)->expanded());
        QApplication::processEvents();
    }
}

TEST_F(Sidebar, TheAreasSectionShowsLoadingErrorOrTheList) {
    using Areas = AsyncValue<QList<AreaWithProjects>>;
    const struct {
        const char* name;
        Areas value;
        SidebarAreasBody::Shows shows;
        // Set for the error that offers a retry: the offline one does, the 404 does not.
        bool retry;
    } cases[] = {
        {"loading", Areas::loading(), SidebarAreasBody::Shows::spinner, false},
        {"network error",
         Areas::error(std::make_exception_ptr(
             ApiError(QStringLiteral("offline"), std::nullopt, std::nullopt, std::nullopt, false, true))),
         SidebarAreasBody::Shows::error, true},
        {"not found", Areas::error(std::make_exception_ptr(ApiError(QStringLiteral("Not found"), 404))),
         SidebarAreasBody::Shows::error, false},
        {"data", Areas::data({desktopSidebarArea("a1", "Work"), desktopSidebarArea("a2", "Home")}),
         SidebarAreasBody::Shows::list, false},
    };
    for (const auto& c : cases) {
        make(SidebarConfig::defaults(), {test::areasWithProjectsOverride(c.value)});
        SidebarAreasBody* body = sidebar->areasBody();
        EXPECT_EQ(body->shows(), c.shows) << c.name;
        if (c.shows == SidebarAreasBody::Shows::error) {
            auto* error = static_cast<ErrorStateView*>(body->errorView());
            EXPECT_TRUE(error->compact()) << c.name;
            EXPECT_EQ(error->showsRetry(), c.retry) << c.name;
        }
        if (c.shows == SidebarAreasBody::Shows::list) {
            EXPECT_EQ(body->list()->areaNames(), (QStringList{"Work", "Home"}));
        }
        EXPECT_EQ(sidebar->rowLabels().size(), 6) << "the rest of the sidebar is unaffected: " << c.name;
    }
}

TEST_F(Sidebar, RetryAfterAFailedLoadLoadsTheAreasAgain) {
    // Shared because the loader is kept by the container and runs again after make() has returned.
    auto loads = std::make_shared<int>(0);
    // The co_return makes the lambda a coroutine, so the throw of the first call ends up in its
    // task and surfaces as the error state. The second call returns one area.
    make(SidebarConfig::defaults(), {test::areasLoadedBy([loads](Ref&) -> QCoro::Task<QList<AreaWithProjects>> {
             if (++*loads == 1)
                 throw ApiError(QStringLiteral("offline"), std::nullopt, std::nullopt, std::nullopt, false, true);
             co_return QList<AreaWithProjects>{desktopSidebarArea("a1", "Work")};
         })});
    QApplication::processEvents();
    s->container->flush();
    SidebarAreasBody* body = sidebar->areasBody();
    ASSERT_EQ(body->shows(), SidebarAreasBody::Shows::error);
    QWidget* retry = nullptr;
    // The button is found by looking: the loop keeps the last visible widget below the error view,
    // and the click on it must start the reload.
    for (auto* child : body->errorView()->findChildren<QWidget*>())
        if (child->isVisible())
            retry = child;
    ASSERT_TRUE(retry);
    QTest::mouseClick(retry, Qt::LeftButton, {}, retry->rect().center());
    // The reload can need the event loop between being asked for and reaching the widgets, hence
    // flush, events, flush.
    s->container->flush();
    QApplication::processEvents();
    s->container->flush();
    EXPECT_EQ(*loads, 2);
    EXPECT_EQ(body->shows(), SidebarAreasBody::Shows::list);
    EXPECT_EQ(body->list()->areaNames(), QStringList{"Work"});
    sidebar->setLocation(QStringLiteral("/areas/a1"));
    EXPECT_TRUE(body->list()->findChild<QWidget*>(QStringLiteral("area_a1")));
}

TEST_F(Sidebar, PullingDownAShortListRefreshesUntilTheRefreshCompletes) {
    // Holds the refresh open until resolve(), which gives the test time to look at the indicator
    // and pull again.
    auto gate = std::make_shared<test::PendingResult<void>>();
    auto runs = std::make_shared<int>(0);
    GlobalRefresh refresh{[gate, runs]() -> QCoro::Task<> {
        // Counted at the call itself: this lambda is no coroutine and just passes on the gate's
        // task.
        ++*runs;
        return gate->wait();
    }};
    make(SidebarConfig::defaults(), {globalRefreshProvider.overrideWithValue(refresh)});
    auto* scroll = static_cast<QScrollArea*>(sidebar->scrollArea());
    QWidget* viewport = scroll->viewport();
    // The case that matters here is a list with nothing to scroll, so the pull cannot rest on a
    // scroll position moving.
    ASSERT_LT(scroll->widget()->sizeHint().height(), viewport->height()) << "the list is shorter than the sidebar";
    // Sends a whole gesture to the viewport. By Qt's convention a move names no button but reports
    // the left one as held, and a release reports none held.
    auto drag = [viewport](int distance) {
        const QPointF from(100, 20);
        const QPointF to(100, 20 + distance);
        QMouseEvent press(QEvent::MouseButtonPress, from, viewport->mapToGlobal(from), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QApplication::sendEvent(viewport, &press);
        QMouseEvent move(QEvent::MouseMove, to, viewport->mapToGlobal(to), Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QApplication::sendEvent(viewport, &move);
        QMouseEvent release(QEvent::MouseButtonRelease, to, viewport->mapToGlobal(to), Qt::LeftButton, Qt::NoButton,
                            Qt::NoModifier);
        QApplication::sendEvent(viewport, &release);
    };
    drag(40); // not far enough
    EXPECT_EQ(*runs, 0);
    EXPECT_FALSE(sidebar->refreshIndicator()->isVisible());

    drag(200);
    s->container->flush();
    EXPECT_EQ(*runs, 1);
    EXPECT_TRUE(sidebar->refreshIndicator()->isVisible());
    // The indicator's centre sits 40 pixels below the top of the scroll area; the tolerance of 1
    // takes up rounding of the centre.
    EXPECT_NEAR(sidebar->refreshIndicator()->geometry().center().y(), scroll->geometry().top() + 40, 1);
    drag(200); // a second pull while it runs joins it
    EXPECT_EQ(*runs, 1);

    gate->resolve();
    s->container->flush();
    EXPECT_FALSE(s->container->read(sidebarRefreshProvider));
    EXPECT_FALSE(sidebar->refreshIndicator()->isVisible());

    // Pulled from a destination row: the rows take the presses, and the row is not clicked.
    auto* inbox = sidebar->findChild<SidebarDestinationRow*>(QStringLiteral("row_inbox"));
    ASSERT_TRUE(inbox);
    const QPoint at = inbox->boxRect().center().toPoint();
    QTest::mousePress(inbox, Qt::LeftButton, {}, at);
    QMouseEvent move(QEvent::MouseMove, QPointF(at + QPoint(0, 200)), inbox->mapToGlobal(QPointF(at + QPoint(0, 200))),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(inbox, &move);
    QTest::mouseRelease(inbox, Qt::LeftButton, {}, at + QPoint(0, 200));
    s->container->flush();
    EXPECT_EQ(*runs, 2);
    EXPECT_TRUE(navigator.went.isEmpty()) << "a pull is not a click on the row under it";
    QTest::mouseClick(inbox, Qt::LeftButton, {}, at);
    EXPECT_EQ(navigator.went, QStringList{"/tasks/inbox"}) << "and the row still answers a plain click";
}

} // namespace
} // namespace korvella
