// Loading the graph: which call the context makes, the workspace's lists and their changes, paced reloads, a newer
// fetch aborting the older, and the view state that steers it.
#include "core/async/cancel_token.h"
#include "core/state/provider_container.h"
#include "features/connections/link_providers.h"
#include "features/goals/goals_notifier.h"
#include "features/graph/graph_data_provider.h"
#include "features/graph/graph_view_state.h"
#include "features/habits/habit_providers.h"
#include "features/notes/notes_notifier.h"
#include "features/people/organization_providers.h"
#include "features/people/people_providers.h"
#include "features/projects/project_providers.h"
#include "features/tasks/task_list_sources.h"
#include "features/tasks/tasks_notifier.h"
#include "support/manual_timers.h"
#include "support/pending_result.h"
#include "support/pump_until.h"

#include <QCoreApplication>
#include <QStringList>

#include <gtest/gtest.h>

#include <memory>

namespace korvella {
namespace {

// Runs the graph provider in a container whose inputs are replaced by fakes: the list providers
// build from fixed lists, the timers move when a test advances them, and the link repository
// records what it is asked. A test changes density, context or focus through their notifiers, then
// flushes and pumps until the provider stops loading or the expected call shows up. The recorded
// calls tell which graph was requested, and the node keys tell what was built from it. The
// view-state tests share the rig and check how focus, selection, filters and a closing screen act
// on the same providers.
template <class Base, class T> class LoaderFixedList final : public Base {
public:
    explicit LoaderFixedList(QList<T> items)
        : m_items(std::move(items)) {}
    // Hands out a copy, so m_items stays whole and another build gives the same list. A test
    // changes the list later through setState on the notifier, not through this class.
    QCoro::Task<QList<T>> build(Ref&) override {
        QList<T> items = m_items;
        co_return items;
    }

private:
    QList<T> m_items;
};

// Notes every edges call as "edges <type> <id> <scope>" ("-" for none) and answers `answer`, or waits for `held`.
class LoaderLinkRepository final : public LinkRepository {
public:
    // The base is built on a null pointer. fetchGraphEdges below touches nothing of the base, so
    // it can answer without one.
    LoaderLinkRepository()
        : LinkRepository(nullptr) {}
    QCoro::Task<GraphEdgesResponse> fetchGraphEdges(std::optional<QString> type, std::optional<QString> id,
                                                    std::optional<QString> scope,
                                                    std::shared_ptr<CancelToken> cancel) override {
        // Recorded before the first suspension, so a test can see that a fetch has started while
        // its answer is still held. Calls and tokens grow together: the same index in both belongs
        // to one fetch.
        calls << QStringLiteral("edges %1 %2 %3")
                     .arg(type.value_or(QStringLiteral("-")), id.value_or(QStringLiteral("-")),
                          scope.value_or(QStringLiteral("-")));
        // Sharing ownership keeps the token readable after the loader has let go of it.
        tokens.push_back(cancel);
        // Read once per call, so setting hold later does not stop a fetch that is already past
        // this point. The wait ignores the token: an aborted fetch shows only in the token's flag.
        if (hold)
            co_await held.wait();
        // Copied so that answer can serve each later call too.
        GraphEdgesResponse copy = answer;
        co_return copy;
    }
    QStringList calls;
    std::vector<std::shared_ptr<CancelToken>> tokens;
    // Carries a total but no edges. The total of 3 differs from the default rig's two nodes, so a
    // test can tell that it came from the answer and was not counted.
    GraphEdgesResponse answer{GraphEdgesResponse::Fields{.total = 3}};
    bool hold = false;
    test::PendingResult<void> held;
};

Task loaderTask(const char* id) {
    Task::Fields f;
    f.id = QString::fromLatin1(id);
    f.title = f.id;
    return Task(std::move(f));
}

PersonWithOrg loaderPerson(const char* id, bool archived) {
    PersonWithOrg::Fields f;
    f.id = QString::fromLatin1(id);
    f.name = f.id;
    // Only the presence of a date matters to these tests; it is what keeps "gone" out of the
    // expected node keys.
    if (archived)
        f.archivedAt = DateTime::utc(2026, 1, 2);
    return PersonWithOrg(std::move(f));
}

// The member order matters. Members are destroyed in reverse, so the subscriptions go first, then
// the container, and only then the timers and the repository that the container was given.
struct LoaderRig {
    std::shared_ptr<LoaderLinkRepository> repository = std::make_shared<LoaderLinkRepository>();
    // Handed to the container by address, so the rig has to stay where it was built for as long as
    // the container lives.
    ManualTimers timers;
    std::unique_ptr<ProviderContainer> container;
    std::vector<Subscription> keep;

    // With the default list the workspace has two nodes, "task:t1" and "person:kept"; the archived
    // person is dropped.
    explicit LoaderRig(QList<Task> tasks = {loaderTask("t1")}) {
        std::vector<ProviderOverride> overrides{
            linkRepositoryProvider.overrideWithValue(std::static_pointer_cast<LinkRepository>(repository)),
            graphTimersProvider.overrideWithValue(&timers),
            tasksProvider.overrideWith(
                [tasks] { return std::make_shared<LoaderFixedList<TasksNotifier, Task>>(tasks); }),
            notesProvider.overrideWith(
                [] { return std::make_shared<LoaderFixedList<NotesNotifier, Note>>(QList<Note>()); }),
            peopleProvider.overrideWith([] {
                return std::make_shared<LoaderFixedList<PeopleNotifier, PersonWithOrg>>(
                    QList<PersonWithOrg>{loaderPerson("kept", false), loaderPerson("gone", true)});
            }),
            organizationsProvider.overrideWith([] {
                return std::make_shared<LoaderFixedList<OrganizationsNotifier, Organization>>(QList<Organization>());
            }),
            projectsProvider.overrideWith(
                [] { return std::make_shared<LoaderFixedList<ProjectsNotifier, Project>>(QList<Project>()); }),
            allAreasProvider.overrideWithValue(AsyncValue<QList<Area>>::data({})),
            goalsProvider.overrideWith(
                [] { return std::make_shared<LoaderFixedList<GoalsNotifier, Goal>>(QList<Goal>()); }),
            habitsProvider.overrideWith(
                [] { return std::make_shared<LoaderFixedList<HabitsNotifier, Habit>>(QList<Habit>()); }),
            archivedProjectIdsProvider.overrideWithValue(QSet<QString>()),
        };
        container = std::make_unique<ProviderContainer>(std::move(overrides));
        // The callback does nothing. The subscription is kept so that the graph provider has a
        // listener for the whole test.
        keep.push_back(container->listen(graphDataProvider, [](const auto&) {}));
    }
    const AsyncValue<GraphData>& graph() { return container->read(graphDataProvider); }
    // Flushes first so that changes just made through a notifier are taken in before the flag is
    // read. True means only that loading is over, not that it succeeded, so callers go on to check
    // the value or the nodes.
    bool settled() {
        container->flush();
        return !graph().isLoading();
    }
    // Gives the keys of whatever graph is held, also during a reload, and an empty list when there
    // is none. Sorting keeps the expectations independent of the order in which the kinds are
    // assembled.
    QStringList nodeKeys() {
        QStringList keys;
        if (const GraphData* data = graph().valuePtr())
            for (const GraphNode& node : data->nodes)
                keys << node.key();
        keys.sort();
        return keys;
    }
};

TEST(GraphDataLoading, AsksForTheGraphTheContextNames) {
    struct Case {
        const char* name;
        std::optional<QString> focus;
        GraphDensity density;
        std::optional<QString> context;
        const char* call;
    };
    // The call column follows the fake's "type id scope" text. With focus "person:p1", context
    // "note:n1" and density all, the focus is split into type and id and the scope is nearby
    // whatever the density says, which gives "edges person p1 nearby".
    const Case cases[] = {
        {"the workspace sends no query", std::nullopt, GraphDensity::all, std::nullopt, "edges - - -"},
        {"density all with a context item still loads the workspace", std::nullopt, GraphDensity::all,
         QStringLiteral("person:p1"), "edges - - -"},
        {"direct sends the context without a scope", std::nullopt, GraphDensity::direct, QStringLiteral("note:n1"),
         "edges note n1 -"},
        {"nearby sends its scope", std::nullopt, GraphDensity::nearby, QStringLiteral("note:n1"),
         "edges note n1 nearby"},
        {"a focus wins and always loads nearby", QStringLiteral("person:p1"), GraphDensity::all,
         QStringLiteral("note:n1"), "edges person p1 nearby"},
        {"a key of three parts names no context", std::nullopt, GraphDensity::direct, QStringLiteral("task:a:b"),
         "edges - - -"},
        {"a key without a colon names none either", std::nullopt, GraphDensity::nearby, QStringLiteral("task"),
         "edges - - -"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new rig for each case, so no call or view state carries over from the one before.
        LoaderRig rig;
        rig.container->read(graphDensityProvider.notifier()).setState(c.density);
        rig.container->read(graphContextEntityProvider.notifier()).setState(c.context);
        rig.container->read(graphFocusEntityProvider.notifier()).setState(c.focus);
        // A workspace reload after the first load waits out the pause.
        ASSERT_TRUE(test::pumpUntil([&] {
            // Each turn moves the manual clock by the full pause, so a waiting reload starts no
            // matter at which turn it was scheduled.
            rig.timers.advance(std::chrono::milliseconds(300));
            return rig.settled();
        }));
        // Only the last call is compared, because a load of the plain workspace may come before
        // the one the case asks for.
        EXPECT_EQ(rig.repository->calls.last(), QString::fromLatin1(c.call));
        EXPECT_TRUE(rig.graph().hasValue());
    }
}

TEST(GraphDataLoading, BuildsTheWorkspaceWithoutArchivedPeopleAndReloadsOnAListChangeAfterAPause) {
    LoaderRig rig;
    ASSERT_TRUE(test::pumpUntil([&] { return rig.settled(); }));
    EXPECT_EQ(rig.nodeKeys(), (QStringList{"person:kept", "task:t1"}));
    // Two nodes but a total of 3: the number is passed on from the repository's answer.
    EXPECT_EQ(rig.graph().value().total, 3);
    // Taken as a baseline, so the checks below count only the calls that the list changes cause.
    const qsizetype callsBefore = rig.repository->calls.size();

    // Two changes within the pause make one reload, which keeps showing the last graph meanwhile.
    auto& tasks = rig.container->read(tasksProvider.notifier());
    tasks.setState(AsyncValue<QList<Task>>::data({loaderTask("t1"), loaderTask("t2")}));
    rig.container->flush();
    // Stops short of the pause, so the second change arrives while the first is still waiting.
    rig.timers.advance(std::chrono::milliseconds(200));
    tasks.setState(AsyncValue<QList<Task>>::data({loaderTask("t1"), loaderTask("t2"), loaderTask("t3")}));
    rig.container->flush();
    // Now 400 ms after the first change but only 200 ms after the second. That nothing is sent
    // shows that the second change started the pause anew.
    rig.timers.advance(std::chrono::milliseconds(200));
    // Gives queued work a chance to run, so the missing call below is not just an event loop that
    // never turned.
    QCoreApplication::processEvents();
    EXPECT_EQ(rig.repository->calls.size(), callsBefore) << "nothing sent before the pause has passed";
    EXPECT_TRUE(rig.graph().isLoading());
    EXPECT_EQ(rig.nodeKeys(), (QStringList{"person:kept", "task:t1"})) << "the last graph stays while it reloads";
    // Completes 300 ms since the second change, which lets the one reload go.
    rig.timers.advance(std::chrono::milliseconds(100));
    ASSERT_TRUE(test::pumpUntil([&] { return rig.settled(); }));
    EXPECT_EQ(rig.repository->calls.size(), callsBefore + 1);
    // Both t2 and t3 are there, so the single reload used the newest list and not the one that
    // first triggered it.
    EXPECT_EQ(rig.nodeKeys(), (QStringList{"person:kept", "task:t1", "task:t2", "task:t3"}));

    // A neighbourhood loads at once, and so does the workspace coming back after it.
    rig.container->read(graphDensityProvider.notifier()).setState(GraphDensity::direct);
    rig.container->read(graphContextEntityProvider.notifier()).setState(QStringLiteral("task:t1"));
    // The clock is not advanced from here on, so these loads can finish only if they do not wait
    // for the pause.
    ASSERT_TRUE(test::pumpUntil([&] { return rig.settled(); }));
    EXPECT_EQ(rig.repository->calls.last(), QStringLiteral("edges task t1 -"));
    // The context is still "task:t1", but density all ignores it and asks for the whole workspace.
    rig.container->read(graphDensityProvider.notifier()).setState(GraphDensity::all);
    ASSERT_TRUE(test::pumpUntil([&] { return rig.settled(); }));
    EXPECT_EQ(rig.repository->calls.last(), QStringLiteral("edges - - -"));
}

TEST(GraphDataLoading, ANewerFetchAbortsTheOlderOne) {
    LoaderRig rig;
    rig.repository->hold = true;
    rig.container->read(graphDensityProvider.notifier()).setState(GraphDensity::direct);
    rig.container->read(graphContextEntityProvider.notifier()).setState(QStringLiteral("note:n1"));
    // settled() would not do here, since the held answer keeps the graph loading. The pump looks
    // for the recorded call instead.
    ASSERT_TRUE(test::pumpUntil([&] {
        rig.container->flush();
        return rig.repository->calls.contains(QStringLiteral("edges note n1 -"));
    }));
    // Changed while the fetch for n1 is still waiting, which is the overlap under test.
    rig.container->read(graphContextEntityProvider.notifier()).setState(QStringLiteral("note:n2"));
    ASSERT_TRUE(test::pumpUntil([&] {
        rig.container->flush();
        return rig.repository->calls.contains(QStringLiteral("edges note n2 -"));
    }));
    // At least two, since a workspace load may have been recorded first. The check also guards the
    // unsigned subtraction below, which would wrap with fewer than two tokens.
    ASSERT_GE(rig.repository->tokens.size(), 2u);
    // Counted from the end: with three tokens, index 1 belongs to n1 and index 2 to n2.
    EXPECT_TRUE(rig.repository->tokens[rig.repository->tokens.size() - 2]->isCancelled());
    EXPECT_FALSE(rig.repository->tokens.back()->isCancelled());
}

TEST(GraphDataLoading, LargeWorkspacesAreAssembledOnAWorkerWithTheSameResult) {
    QList<Task> tasks;
    // Sized from the constant, so the list stays above the threshold when that value changes. The
    // temporary byte array lives until the full expression ends, long enough for loaderTask to
    // copy the id.
    for (int i = 0; i < kGraphWorkerAssemblyThreshold + 10; ++i)
        tasks.append(loaderTask(QStringLiteral("t%1").arg(i).toLatin1().constData()));
    LoaderRig rig(tasks);
    ASSERT_TRUE(test::pumpUntil([&] { return rig.settled(); }));
    ASSERT_TRUE(rig.graph().hasValue());
    // One node per task plus "person:kept".
    EXPECT_EQ(rig.graph().value().nodes.size(), tasks.size() + 1);
}

TEST(GraphViewState, AFocusForcesNearbyAndAnchorsTheFilteredGraph) {
    LoaderRig rig;
    ProviderContainer& c = *rig.container;
    // Sets the focus and the density in one call; the raw focus notifier used in the next test
    // leaves the density as it is.
    setGraphFocus(c, QStringLiteral("task:t1"));
    EXPECT_EQ(c.read(graphDensityProvider), GraphDensity::nearby);
    setGraphFocus(c, std::nullopt);
    EXPECT_EQ(c.read(graphDensityProvider), GraphDensity::nearby) << "clearing leaves the density alone";
    EXPECT_EQ(c.read(graphFocusEntityProvider), std::nullopt);

    // Filters: hide all, then reset, which keeps the density and the selection.
    c.read(graphSelectedNodeProvider.notifier()).select(QStringLiteral("task:t1"));
    hideAllGraphKinds(c);
    EXPECT_TRUE(c.read(graphFiltersProvider).isEmpty());
    // Toggling adds to the emptied set, so "task" is the only kind left.
    toggleGraphKind(c, QStringLiteral("task"));
    EXPECT_EQ(c.read(graphFiltersProvider), QSet<QString>{QStringLiteral("task")});
    // Switched on so that the reset has something to undo besides the kinds.
    c.read(graphShowWeakProvider.notifier()).setState(true);
    resetGraphFilters(c);
    EXPECT_EQ(c.read(graphFiltersProvider).size(), 8);
    EXPECT_FALSE(c.read(graphShowWeakProvider));
    EXPECT_EQ(c.read(graphDensityProvider), GraphDensity::nearby);
    EXPECT_EQ(c.read(graphSelectedNodeProvider), QStringLiteral("task:t1"));
}

TEST(GraphViewState, TheFilteredGraphFollowsTheHeldGraphAndItsAnchor) {
    LoaderRig rig;
    ProviderContainer& c = *rig.container;
    ASSERT_TRUE(test::pumpUntil([&] { return rig.settled(); }));
    // Density is all at this point, so both nodes pass without an anchor.
    EXPECT_EQ(c.read(filteredGraphDataProvider).nodes.size(), 2);

    // Around the selection at direct; around the focus, at nearby, once one is set.
    c.read(graphSelectedNodeProvider.notifier()).select(QStringLiteral("task:t1"));
    // The answer has no edges, so at direct the selected anchor has no neighbours and is the only
    // node left.
    c.read(graphDensityProvider.notifier()).setState(GraphDensity::direct);
    QStringList keys;
    for (const GraphNode& node : c.read(filteredGraphDataProvider).nodes)
        keys << node.key();
    EXPECT_EQ(keys, QStringList{"task:t1"}) << "the last graph, filtered, while the next one loads";
    // The focus loads its neighbourhood; until that answers, the last graph is filtered around it.
    rig.repository->hold = true;
    // The selection is still "task:t1", so the result below also shows that a focus outranks it as
    // the anchor.
    c.read(graphFocusEntityProvider.notifier()).setState(QStringLiteral("person:kept"));
    keys.clear();
    for (const GraphNode& node : c.read(filteredGraphDataProvider).nodes)
        keys << node.key();
    EXPECT_EQ(keys, QStringList{"person:kept"});
    // A node counts among its own connected keys, even with no edge at all.
    EXPECT_EQ(c.read(graphConnectedKeysProvider(QStringLiteral("person:kept"))), QSet<QString>{"person:kept"});
}

TEST(GraphViewState, AClosingScreenResetsOnlyWhileNoNewerScreenTookOver) {
    LoaderRig rig;
    ProviderContainer& c = *rig.container;
    // Moves each piece of view state off its default, so a reset that missed one would show in the
    // checks below.
    const auto selectSomething = [&] {
        c.read(graphSelectedNodeProvider.notifier()).select(QStringLiteral("task:t1"));
        c.read(graphContextEntityProvider.notifier()).setState(QStringLiteral("task:t1"));
        c.read(graphDensityProvider.notifier()).setState(GraphDensity::direct);
        c.read(graphHighlightedPathProvider.notifier()).setState({QStringLiteral("a|b")});
        hideAllGraphKinds(c);
    };

    // The handles stand for this one opening of the screen; passing them back on closing tells
    // whether a newer opening has replaced it.
    const GraphViewStateHandles first = startGraphViewState(c);
    selectSomething();
    const GraphViewStateHandles second = startGraphViewState(c);
    resetGraphViewStateAfterClose(c, first);
    // The reset is queued, so without this turn of the event loop the check would pass before
    // anything could have been reset.
    QCoreApplication::processEvents();
    EXPECT_EQ(c.read(graphSelectedNodeProvider), QStringLiteral("task:t1")) << "the newer screen keeps its state";

    resetGraphViewStateAfterClose(c, second);
    EXPECT_EQ(c.read(graphSelectedNodeProvider), QStringLiteral("task:t1")) << "queued, not at once";
    QCoreApplication::processEvents();
    EXPECT_EQ(c.read(graphSelectedNodeProvider), std::nullopt);
    EXPECT_EQ(c.read(graphContextEntityProvider), std::nullopt);
    EXPECT_EQ(c.read(graphDensityProvider), GraphDensity::all);
    EXPECT_TRUE(c.read(graphHighlightedPathProvider).isEmpty());
    // Still empty as hideAllGraphKinds left it, while the other values are back at their defaults.
    EXPECT_TRUE(c.read(graphFiltersProvider).isEmpty()) << "the kinds shown are no part of it";
}

} // namespace
} // namespace korvella
