#include "app/app_composition.h"
#include "app/app_router.h"
#include "app/screen_registry.h"
#include "core/network/network_providers.h"
#include "core/network/user_scoped_providers.h"
#include "core/services/change_dispatch.h"
#include "core/storage/offline_queue_service.h"
#include "features/filters/filter_providers.h"
#include "features/goals/goal_celebration.h"
#include "features/goals/goal_providers.h"
#include "features/goals/goals_notifier.h"
#include "features/habits/habit_providers.h"
#include "features/notes/daily_note_notifier.h"
#include "features/notes/daily_note_preferences.h"
#include "features/notes/scratch_pad_notifier.h"
#include "features/people/people_dialogs.h"
#include "features/projects/project_progress.h"
#include "features/projects/project_providers.h"
#include "features/tasks/completed_tasks.h"
#include "features/tasks/task_lookups.h"
#include "features/tasks/task_providers.h"
#include "features/tasks/tasks_notifier.h"
#include "shared/components/hooks/filter_editor_hooks.h"
#include "shared/components/hooks/list_slot_hooks.h"
#include "shared/components/hooks/settings_screen_hooks.h"
#include "support/memory_queue_storage.h"
#include "support/project_state_rig.h"
#include "support/run_sync.h"
#include "support/task_fixtures.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

namespace korvella {
namespace {

using test::FakeTransport;

// A container as start-up composes it, with the network replaced by the rig's fake.
struct ComposedContainer {
    ComposedContainer()
        : container{taskRepositoryProvider.overrideWithValue(rig.repository),
                    taskClockProvider.overrideWithValue(&clock),
                    httpTransportProvider.overrideWithValue(std::static_pointer_cast<HttpTransport>(rig.transport)),
                    connectivityServiceProvider.overrideWithValue(rig.connectivity),
                    offlineQueueServiceProvider.overrideWithValue(
                        std::make_shared<OfflineQueueService>(std::make_unique<test::MemoryQueueStorage>()))} {
        composeApp(container);
    }
    test::TaskRepositoryRig rig;
    ManualClock clock{DateTime::utc(2026, 3, 9, 12)};
    ProviderContainer container;
};

TEST(StartUpWiring, ATasksChangeFromTheSyncFeedRefreshesTheTaskList) {
    ComposedContainer composed;
    auto& rig = composed.rig;
    auto& container = composed.container;
    const auto dispatch = container.read(changeDispatchProvider);
    EXPECT_TRUE(dispatch->hasRefresh(tasksProvider));
    EXPECT_TRUE(dispatch->hasRefresh(completedTasksProvider));

    rig.transport->script({FakeTransport::answer(200, test::taskListJson({"a"}))});
    runSync(container.future(tasksProvider));
    ASSERT_EQ(test::taskIds(container.read(tasksProvider.notifier()).currentList()), QStringList{"a"});

    rig.transport->script({FakeTransport::answer(200, test::taskListJson({"a", "b"}))});
    const int before = rig.transport->countFor(QStringLiteral("/tasks"));
    runSync(dispatch->dispatch(container, {QStringLiteral("task")}));
    EXPECT_GT(rig.transport->countFor(QStringLiteral("/tasks")), before);
    EXPECT_EQ(test::taskIds(container.read(tasksProvider.notifier()).currentList()), (QStringList{"a", "b"}));
}

// GET /tasks/count answers `counts`; the lists are empty.
QCoro::Task<HttpResponse> answerTaskCounts(HttpRequest request, TaskCounts counts) {
    if (request.pathPart() == QLatin1String("/tasks/count"))
        co_return FakeTransport::answer(200, Json{{"completed", counts.completed}, {"total", counts.total}});
    co_return FakeTransport::answer(200, Json{{"tasks", Json::array()}, {"total", 0}});
}

// Tasks completed on another device move a project's ring and a parent's subtask counts: the feed's "tasks"
// change reads the server's counts again, as a write of this window does.
TEST(StartUpWiring, ATasksChangeFromTheSyncFeedRereadsTheProgressCounts) {
    ComposedContainer composed;
    auto& container = composed.container;
    TaskCounts onServer{1, 3};
    composed.rig.transport->setHandler(
        [&onServer](const HttpRequest& request) { return answerTaskCounts(request, onServer); });
    const QString project = QStringLiteral("p1");
    const QString parent = QStringLiteral("t1");
    auto ring = container.listen(shownProjectProgressProvider(project), [](const TaskCounts&) {});
    auto subtasks = container.listen(subtaskProgressProvider(parent), [](const std::pair<qint64, qint64>&) {});
    EXPECT_EQ(runSync(container.future(projectProgressCountsProvider(project))), (TaskCounts{1, 3}));
    EXPECT_EQ(runSync(container.future(parentTaskCountsProvider(parent))), (TaskCounts{1, 3}));

    onServer = TaskCounts{2, 3};
    const auto dispatch = container.read(changeDispatchProvider);
    EXPECT_TRUE(runSync(dispatch->dispatch(container, {QStringLiteral("tasks")})));
    EXPECT_EQ(runSync(container.future(projectProgressCountsProvider(project))), (TaskCounts{2, 3}));
    EXPECT_EQ(runSync(container.future(parentTaskCountsProvider(parent))), (TaskCounts{2, 3}));
    container.flush();
    EXPECT_EQ(container.read(shownProjectProgressProvider(project)), (TaskCounts{2, 3})) << "the ring";
    EXPECT_EQ(container.read(subtaskProgressProvider(parent)), (std::pair<qint64, qint64>{2, 3}));
}

// GET /goals/g1/progress answers `entries` progress values, GET /goals/g1/tasks `done` of two tasks completed.
QCoro::Task<HttpResponse> answerGoalPage(HttpRequest request, int entries, int done) {
    if (request.pathPart() == QLatin1String("/goals/g1/progress")) {
        Json list = Json::array();
        for (int i = 0; i < entries; ++i)
            list.push_back({{"id", "e" + std::to_string(i)},
                            {"goal_id", "g1"},
                            {"user_id", "u1"},
                            {"value", i + 1},
                            {"note", nullptr},
                            {"recorded_at", "2026-03-09T12:00:00.000Z"}});
        co_return FakeTransport::answer(200, list);
    }
    if (request.pathPart() == QLatin1String("/goals/g1/tasks"))
        co_return FakeTransport::answer(
            200, Json{{"tasks", Json::array()}, {"progress", {{"completed", done}, {"total", 2}}}});
    co_return FakeTransport::answer(200, Json{{"goals", Json::array()}, {"tasks", Json::array()}, {"total", 0}});
}

// An open goal page follows the feed: a progress entry replayed from the offline queue (a "goals" change) shows in
// its log, and a linked task completed on another device (a "tasks" change) in its task count.
TEST(StartUpWiring, TheGoalPageFollowsTheGoalsAndTasksChanges) {
    ComposedContainer composed;
    auto& container = composed.container;
    int entries = 0;
    int done = 0;
    composed.rig.transport->setHandler(
        [&entries, &done](const HttpRequest& request) { return answerGoalPage(request, entries, done); });
    const QString goal = QStringLiteral("g1");
    auto log = container.listen(goalProgressHistoryProvider(goal), [](const auto&) {});
    auto tasks = container.listen(goalTasksProvider(goal), [](const auto&) {});
    EXPECT_TRUE(runSync(container.future(goalProgressHistoryProvider(goal))).isEmpty());
    EXPECT_EQ(runSync(container.future(goalTasksProvider(goal))).progress().completed(), 0);

    const auto dispatch = container.read(changeDispatchProvider);
    entries = 1;
    EXPECT_TRUE(runSync(dispatch->dispatch(container, {QStringLiteral("goals")})));
    EXPECT_EQ(runSync(container.future(goalProgressHistoryProvider(goal))).size(), 1);

    done = 1;
    EXPECT_TRUE(runSync(dispatch->dispatch(container, {QStringLiteral("tasks")})));
    EXPECT_EQ(runSync(container.future(goalTasksProvider(goal))).progress().completed(), 1);
}

// A project made on another device: the feed names only "projects", and the sidebar's tree shows it too.
TEST(StartUpWiring, AProjectsChangeFromTheSyncFeedReachesTheAreaTree) {
    test::ProjectStateRig rig({test::makeAreaTree("a1", "Work", {test::projectNodeJson("p1", "Launch", "a1")})},
                              {test::makeProject("p1", "Launch", "a1")});
    composeApp(rig.container);
    rig.load();
    rig.areas->tree = {test::makeAreaTree(
        "a1", "Work", {test::projectNodeJson("p1", "Launch", "a1"), test::projectNodeJson("p2", "Hiring", "a1")})};
    rig.projectsRepo->server.append(test::makeProject("p2", "Hiring", "a1"));
    const auto dispatch = rig.container.read(changeDispatchProvider);
    EXPECT_TRUE(runSync(dispatch->dispatch(rig.container, {QStringLiteral("projects")})));
    rig.settle();
    EXPECT_EQ(rig.treeProjectIds("a1"), (QStringList{"p1", "p2"}));
    EXPECT_EQ(rig.projectIds(), (QStringList{"p1", "p2"}));
}

// A "notes" change (and the global refresh) reloads the daily note, once one is shown; sign-out drops it, its
// switch and the scratch pad; the settings screen's switch is the daily note's.
TEST(StartUpWiring, TheDailyNoteFollowsTheNotesChangesAndTheSettingsSwitch) {
    ComposedContainer composed;
    auto& container = composed.container;
    const auto dispatch = container.read(changeDispatchProvider);
    EXPECT_TRUE(dispatch->hasRefresh(dailyNoteProvider));
    EXPECT_TRUE(dispatch->refreshedLabels(ChangeKind::notes).contains(QStringLiteral("dailyNoteProvider")));
    EXPECT_TRUE(runSync(dispatch->dispatch(container, {QStringLiteral("notes")})));
    EXPECT_FALSE(container.exists(dailyNoteProvider)) << "a refresh does not load a daily note nobody shows";
    const QStringList scoped = container.read(userScopedProvidersProvider)->labels();
    for (const char* label : {"dailyNoteProvider", "dailyNoteEnabledProvider", "scratchPadProvider"})
        EXPECT_TRUE(scoped.contains(QString::fromLatin1(label))) << label;
    for (const char* label : {"dailyNoteSaveDestinationProvider", "dailyNoteCollapsedProvider"})
        EXPECT_FALSE(scoped.contains(QString::fromLatin1(label))) << label;
    const auto hooks = container.read(settingsScreenHooksProvider);
    ASSERT_TRUE(hooks->dailyNote);
    EXPECT_TRUE(hooks->dailyNote.value(container));
}

// A "goals" change refreshes the goal list; sign-out drops it after the task lists and before the projects.
TEST(StartUpWiring, TheGoalListFollowsTheGoalsChangesAndSignOut) {
    ComposedContainer composed;
    const auto dispatch = composed.container.read(changeDispatchProvider);
    EXPECT_TRUE(dispatch->hasRefresh(goalsProvider));
    EXPECT_EQ(dispatch->refreshedLabels(ChangeKind::goals), QStringList{"goalsProvider"});
    const QStringList scoped = composed.container.read(userScopedProvidersProvider)->labels();
    const qsizetype goals = scoped.indexOf(QStringLiteral("goalsProvider"));
    ASSERT_GE(goals, 0);
    EXPECT_LT(scoped.indexOf(QStringLiteral("completedTasksProvider")), goals);
    EXPECT_GT(scoped.indexOf(QStringLiteral("projectsProvider")), goals);
}

// A habit or check-in change reloads the habit list; sign-out drops the habit state right after the goals.
TEST(StartUpWiring, TheHabitListFollowsItsChangesAndSignOut) {
    ComposedContainer composed;
    const auto dispatch = composed.container.read(changeDispatchProvider);
    EXPECT_TRUE(dispatch->hasRefresh(habitsProvider));
    for (ChangeKind kind : {ChangeKind::habits, ChangeKind::habitCheckins})
        EXPECT_EQ(dispatch->refreshedLabels(kind), QStringList{"habitsProvider"});
    const QStringList scoped = composed.container.read(userScopedProvidersProvider)->labels();
    const qsizetype habits = scoped.indexOf(QStringLiteral("habitsProvider"));
    EXPECT_EQ(habits, scoped.indexOf(QStringLiteral("goalsProvider")) + 1);
    for (const char* label : {"habitsTouchedTodayProvider", "habitMilestoneProvider", "habitMutationsProvider"})
        EXPECT_TRUE(scoped.contains(QString::fromLatin1(label))) << label;
    EXPECT_TRUE(composed.container.read(settingsScreenHooksProvider)->rerunHabitReminders);
    EXPECT_TRUE(composed.container.read(listSlotHooksProvider)->habits) << "Today's habit group";
    const auto screens = composed.container.read(screenRegistryProvider);
    EXPECT_TRUE(screens->has(QStringLiteral("habits")));
    EXPECT_TRUE(screens->has(QStringLiteral("habit")));
}

// Sign-out drops the calendar's four user providers together, right after the favourites.
TEST(StartUpWiring, SignOutDropsTheCalendarStateAfterTheFavourites) {
    ComposedContainer composed;
    const QStringList scoped = composed.container.read(userScopedProvidersProvider)->labels();
    const qsizetype favorites = scoped.indexOf(QStringLiteral("resolvedFavoritesProvider"));
    ASSERT_GE(favorites, 0);
    const QStringList calendar{"calendarProvider", "calendarPreferencesProvider", "dismissedEventsProvider",
                               "googleCalendarAccountsProvider"};
    EXPECT_EQ(scoped.mid(favorites + 1, calendar.size()), calendar);
}

// The forecast shows in the day lists and is set up in the settings screen.
TEST(StartUpWiring, TheWeatherViewsFillTheirSlots) {
    ComposedContainer composed;
    const auto lists = composed.container.read(listSlotHooksProvider);
    EXPECT_TRUE(lists->weatherChip);
    EXPECT_TRUE(lists->dayWeatherChip);
    const auto settings = composed.container.read(settingsScreenHooksProvider);
    EXPECT_TRUE(settings->weatherLocation);
    EXPECT_TRUE(settings->weatherUnits);
}

// The day lists show the calendar's agendas; a date opens its own page.
TEST(StartUpWiring, TheCalendarViewsFillTheDayListsAndTheDatePage) {
    ComposedContainer composed;
    const auto lists = composed.container.read(listSlotHooksProvider);
    EXPECT_TRUE(lists->dayAgenda);
    EXPECT_TRUE(lists->dayEvents);
    EXPECT_TRUE(composed.container.read(screenRegistryProvider)->has(QStringLiteral("date")));
    EXPECT_TRUE(composed.container.read(screenRegistryProvider)->has(QStringLiteral("calendar")));
    EXPECT_TRUE(composed.container.read(settingsScreenHooksProvider)->calendarIntegrations);
}

// People and organizations follow their changes (an organization's also renames its people) and sign-out,
// right after the areas and projects.
TEST(StartUpWiring, PeopleAndOrganizationsFollowTheirChangesAndSignOut) {
    ComposedContainer composed;
    const auto dispatch = composed.container.read(changeDispatchProvider);
    EXPECT_EQ(dispatch->refreshedLabels(ChangeKind::people), QStringList{"peopleProvider"});
    EXPECT_EQ(dispatch->refreshedLabels(ChangeKind::organizations),
              (QStringList{"peopleProvider", "organizationsProvider"}));
    const QStringList scoped = composed.container.read(userScopedProvidersProvider)->labels();
    const qsizetype areas = scoped.indexOf(QStringLiteral("areasWithProjectsProvider"));
    ASSERT_GE(areas, 0);
    EXPECT_EQ(scoped.mid(areas + 1, 2), (QStringList{"peopleProvider", "organizationsProvider"}));
}

// A people dialog's "View", run after the dialog is gone, pushes on the container's own router.
TEST(StartUpWiring, ThePeopleDialogsViewPushesOnTheRouter) {
    ComposedContainer composed;
    const std::shared_ptr<AppRouter> router = composed.container.read(appRouterProvider);
    QList<bool> pushes;
    QObject::connect(router.get(), &AppRouter::locationChanged, router.get(),
                     [&pushes](const QString&, bool pushed) { pushes << pushed; });
    openPeopleRoute(composed.container, QStringLiteral("/people/p1"));
    QCoreApplication::processEvents();
    EXPECT_EQ(pushes, QList<bool>{true});
    EXPECT_EQ(router->location(), router->resolve(QStringLiteral("/people/p1")));
}

// Each container composes its own tables: another container's registrations are not shared.
TEST(StartUpWiring, ContainersComposeTheirOwnTables) {
    ComposedContainer composed;
    ProviderContainer bare;
    EXPECT_FALSE(bare.read(changeDispatchProvider)->hasRefresh(tasksProvider));
    EXPECT_TRUE(bare.read(userScopedProvidersProvider)->entries().empty());
    EXPECT_FALSE(composed.container.read(userScopedProvidersProvider)->entries().empty());
}

TEST(StartUpWiring, TheCustomisationRoutesHaveTheirPages) {
    ComposedContainer composed;
    const auto screens = composed.container.read(screenRegistryProvider);
    EXPECT_TRUE(screens->has(QStringLiteral("sidebarSettings")));
    EXPECT_TRUE(screens->has(QStringLiteral("bottomBarSettings")));
}

// An achievement card open at sign-out is gone for whoever signs in next.
TEST(StartUpWiring, SignOutClearsTheGoalCelebration) {
    ComposedContainer composed;
    auto& container = composed.container;
    container.read(goalCelebrationProvider.notifier())
        .show(GoalCelebration({.goalId = QStringLiteral("g1"), .goalTitle = QStringLiteral("Run a marathon")}));
    ASSERT_TRUE(container.read(goalCelebrationProvider));
    resetUserScopedProviders(container);
    EXPECT_FALSE(container.read(goalCelebrationProvider));
}

bool markedStale(ProviderContainer& container, const detail::ProviderId& id) {
    const auto* element = container.find(id);
    return !element || element->m_freshness == detail::ElementBase::Freshness::Dirty;
}

// Over the whole registry: every provider that holds one user's data is built, then a
// reset marks each of them stale, so nothing of one user is shown to the next.
TEST(StartUpWiring, AResetOfTheUserMarksEveryUserScopedProviderStale) {
    ComposedContainer composed;
    auto& container = composed.container;
    composed.rig.transport->setHandler([](const HttpRequest&) -> QCoro::Task<HttpResponse> {
        co_return FakeTransport::answer(200, test::taskListJson({"a"}));
    });
    const auto registry = container.read(userScopedProvidersProvider);
    std::vector<std::pair<QString, detail::ProviderId>> built;
    for (const auto& entry : registry->entries()) {
        SCOPED_TRACE(entry.label.toStdString());
        const detail::ProviderId id = entry.sample(container);
        ASSERT_NE(container.find(id), nullptr);
        EXPECT_FALSE(markedStale(container, id));
        built.emplace_back(entry.label, id);
    }
    resetUserScopedProviders(container);
    for (const auto& [label, id] : built) {
        EXPECT_TRUE(markedStale(container, id)) << label.toStdString();
    }
}

// A "filters" change reads the saved filters again, waited for like the other cached lists; sign-out drops them with
// the active filter; the page and the editor the notes lists borrow are there.
TEST(StartUpWiring, TheSavedFiltersFollowTheirChangesAndSignOut) {
    ComposedContainer composed;
    const auto dispatch = composed.container.read(changeDispatchProvider);
    EXPECT_EQ(dispatch->refreshedLabels(ChangeKind::filters), QStringList{"pinnedFiltersProvider"});
    EXPECT_TRUE(dispatch->invalidatedLabels(ChangeKind::filters).isEmpty());
    const QStringList scoped = composed.container.read(userScopedProvidersProvider)->labels();
    for (const char* label : {"pinnedFiltersProvider", "activeFilterProvider", "activePinnedFilterIdProvider"})
        EXPECT_TRUE(scoped.contains(QString::fromLatin1(label))) << label;
    EXPECT_TRUE(composed.container.read(screenRegistryProvider)->has(QStringLiteral("filter")));
    EXPECT_TRUE(canShowFilterEditor(composed.container));
}

// A "links" change (and a reconnect) marks every link family and the aliases stale; sign-out drops them.
TEST(StartUpWiring, TheLinkFamiliesAndAliasesFollowTheLinksChanges) {
    ComposedContainer composed;
    const auto dispatch = composed.container.read(changeDispatchProvider);
    const QStringList scoped = composed.container.read(userScopedProvidersProvider)->labels();
    const QStringList invalidated = dispatch->invalidatedLabels(ChangeKind::links);
    for (const char* label : {"entityLinksProvider", "entitySuggestionsProvider", "entityBacklinksProvider",
                              "suggestionsCountProvider", "graphDataProvider", "entityAliasesProvider"}) {
        EXPECT_TRUE(invalidated.contains(QString::fromLatin1(label))) << label;
        EXPECT_TRUE(scoped.contains(QString::fromLatin1(label))) << label;
    }
}

// Sign-out takes the graph's view state and data with it, but keeps the kinds shown and the two switches.
TEST(StartUpWiring, SignOutResetsTheGraphViewStateButNotItsFilterChoices) {
    ComposedContainer composed;
    const QStringList scoped = composed.container.read(userScopedProvidersProvider)->labels();
    for (const char* label :
         {"graphDataProvider", "graphSelectedNodeProvider", "graphFocusEntityProvider", "graphContextEntityProvider",
          "graphSearchQueryProvider", "graphHighlightedPathProvider", "graphDensityProvider",
          "filteredGraphDataProvider", "graphSearchResultsProvider", "graphSearchMatchesProvider"})
        EXPECT_TRUE(scoped.contains(QString::fromLatin1(label))) << label;
    for (const char* label : {"graphFiltersProvider", "graphShowWeakProvider", "graphShowOnlyConnectedProvider"})
        EXPECT_FALSE(scoped.contains(QString::fromLatin1(label))) << label;
}

} // namespace
} // namespace korvella
